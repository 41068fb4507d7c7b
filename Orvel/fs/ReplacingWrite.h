#pragma once

// Writing a whole file so that it is there complete or not at all: the text
// goes to a temporary file made new beside it (created exclusively, under a
// name no file has, so that nothing found under a temporary name, a symbolic
// link least of all, is ever written through), every write and the close are
// checked, and only then does the file take its name. On any failure the
// temporary file is removed and the file keeps what it held. A device or a
// pipe (/dev/stdout, /dev/full) cannot be renamed onto: it is written
// directly, with the same checks.

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvel {

namespace ReplacingWrite {

// Writes all of `text` to `fd`; false with errno set when a write fails.
inline bool writeAll(const int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A new file `base` + ".tmp." + six random characters, opened for writing;
// -1 with errno set when none can be made.
inline int createTemporary(const std::string& base, std::string& name) {
    static constexpr char CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof(CHARS) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = base + ".tmp.";
        for (int k = 0; k < 6; ++k) name += CHARS[pick(random)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace ReplacingWrite

// Writes `text` as the whole of the file `path`, which must name the file
// itself (a symbolic link resolved by the caller, so that the link stays).
// `what` names it in messages, e.g. "the survey file 'x.csv'". Throws
// `Error` naming the file and the reason.
template <typename Error>
void writeFileReplacing(const std::string& path, const std::string_view text, const std::string& what) {
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw Error(what + " is a directory, expected a file name");
    if (exists && !S_ISREG(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw Error("cannot write " + what + ": " + std::strerror(errno));
        const bool written = ReplacingWrite::writeAll(fd, text);
        const int writeErrno = errno;
        if (::close(fd) != 0 && written) throw Error("cannot write " + what + ": " + std::strerror(errno));
        if (!written) throw Error("cannot write " + what + ": " + std::strerror(writeErrno));
        return;
    }
    std::string tmp;
    const int fd = ReplacingWrite::createTemporary(path, tmp);
    if (fd < 0)
        throw Error("cannot write " + what + ": cannot create a temporary file '" + tmp +
                    "' beside it: " + std::strerror(errno));
    const auto fail = [&](const std::string& step) {
        const std::string reason = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw Error("cannot write " + what + ": " + step + " the temporary file '" + tmp +
                    "' failed: " + reason);
    };
    if (!ReplacingWrite::writeAll(fd, text)) {
        const int writeErrno = errno;
        ::close(fd);
        errno = writeErrno;
        fail("writing");
    }
    if (::close(fd) != 0) fail("closing");
    if (::rename(tmp.c_str(), path.c_str()) != 0) fail("renaming onto it");
}

} // namespace Orvel
