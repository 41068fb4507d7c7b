/*
 * Uses a non-blocking flock to let one holder at a time own a file. tryTake opens and locks it,
 * describe then writes through that same descriptor, and text reads by path without the lock.
 */
#include "Orvel/os/FileLock.h"

#include "Orvel/os/ProcessException.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Orvel {

std::optional<FileLock> FileLock::tryTake(const std::string& path) {
    // Never truncated on opening: the text is the present holder's until the lock is ours.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw ProcessException("cannot open the lock file '" + path + "': " + std::strerror(errno));
    // Owns the descriptor from here on, so the nullopt return and the throw below both close it.
    FileLock lock(fd);
    int rc = 0;
    do {
        rc = flock(lock.fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return lock;
    if (errno == EWOULDBLOCK) return std::nullopt;
    throw ProcessException("cannot lock the file '" + path + "': " + std::strerror(errno));
}

void FileLock::describe(const std::string& text) const {
    if (ftruncate(fd.get(), 0) != 0 ||
        pwrite(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        throw ProcessException(std::string("cannot write the lock file: ") + std::strerror(errno));
}

// Gives an empty string for an empty file and for one that cannot be opened.
std::string FileLock::text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace Orvel
