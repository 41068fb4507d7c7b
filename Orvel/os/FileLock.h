#pragma once

// An exclusive advisory lock (flock) on a file, held while the object lives.
// The kernel releases it when the last process that holds the file open ends,
// however it ends, so a lock left by a killed holder never blocks. The file
// tells who holds the lock, as the holder wrote it; the file itself stays
// behind when the lock is released: only its lock counts.

#include "Orvel/os/FileDescriptor.h"
#include "Orvel/os/ProcessException.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Orvel {

class FileLock {
    FileDescriptor fd;

    explicit FileLock(const int fd) : fd(fd) {}

public:
    /// Takes the lock of the file at `path`, making the file if need be; none
    /// when another holds it. Its text is left as it is until the holder
    /// writes its own: a file that cannot be made is a ProcessException.
    static std::optional<FileLock> tryTake(const std::string& path) {
        // Never truncated on opening: the text is the present holder's until the lock is ours.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw ProcessException("cannot open the lock file '" + path + "': " + std::strerror(errno));
        FileLock lock(fd);
        int rc = 0;
        do {
            rc = flock(lock.fd.get(), LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) return lock;
        if (errno == EWOULDBLOCK) return std::nullopt;
        throw ProcessException("cannot lock the file '" + path + "': " + std::strerror(errno));
    }

    /// Replaces the file's text with `text`, saying who holds the lock.
    void describe(const std::string& text) const {
        if (ftruncate(fd.get(), 0) != 0 ||
            pwrite(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
            throw ProcessException(std::string("cannot write the lock file: ") + std::strerror(errno));
    }

    /// The text of the lock file at `path`: who holds or held its lock.
    static std::string text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    /// The open file that holds the lock; a child that inherits it holds the lock as long as it runs.
    int descriptor() const { return fd.get(); }
};

} // namespace Orvel
