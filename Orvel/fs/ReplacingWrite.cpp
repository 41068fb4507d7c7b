/*
 * replaceFile() chooses the way by what stands at the path: a directory is refused, a device or
 * pipe is written in place, and anything else goes through createTemporary(), writeAll(), close
 * and rename in that order. Failures come back as text built from errno, which is therefore saved
 * before a cleanup call can change it.
 */
#include "Orvel/fs/ReplacingWrite.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvel::ReplacingWrite {

bool writeAll(const int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the caller's message.
            if (n == 0) errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int createTemporary(const std::string& base, std::string& name) {
    static constexpr char CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // The array holds 62 characters and a closing NUL, 63 in all, so the last index drawn is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof(CHARS) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = base + ".tmp.";
        for (int k = 0; k < 6; ++k) name += CHARS[pick(random)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken leads to another try; any other error goes back at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::string replaceFile(const std::string& path, const std::string_view text, const std::string& what) {
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return what + " is a directory, expected a file name";
    if (exists && !S_ISREG(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return "cannot write " + what + ": " + std::strerror(errno);
        const bool written = writeAll(fd, text);
        const int writeErrno = errno;
        if (::close(fd) != 0 && written) return "cannot write " + what + ": " + std::strerror(errno);
        if (!written) return "cannot write " + what + ": " + std::strerror(writeErrno);
        return "";
    }
    std::string tmp;
    const int fd = createTemporary(path, tmp);
    if (fd < 0)
        return "cannot write " + what + ": cannot create a temporary file '" + tmp +
               "' beside it: " + std::strerror(errno);
    const auto fail = [&](const std::string& step) {
        const std::string reason = std::strerror(errno);
        ::unlink(tmp.c_str());
        return "cannot write " + what + ": " + step + " the temporary file '" + tmp + "' failed: " + reason;
    };
    if (!writeAll(fd, text)) {
        const int writeErrno = errno;
        ::close(fd);
        errno = writeErrno;
        return fail("writing");
    }
    // Some file systems report a failed write only at close, so this must succeed before the
    // rename.
    if (::close(fd) != 0) return fail("closing");
    // The temporary file lies in the same directory, so the rename swaps the file in one step.
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("renaming onto it");
    return "";
}

} // namespace Orvel::ReplacingWrite
