#pragma once

// An exclusive advisory lock (flock) on a file, held while the object lives.
// The kernel releases it when the last process that holds the file open ends,
// however it ends, so a lock left by a killed holder never blocks. The file
// tells who holds the lock, as the holder wrote it; the file itself stays
// behind when the lock is released: only its lock counts.

#include "Orvel/os/FileDescriptor.h"

#include <optional>
#include <string>

namespace Orvel {

class FileLock {
    FileDescriptor fd;

    explicit FileLock(const int fd) : fd(fd) {}

public:
    /// Takes the lock of the file at `path`, making the file if need be; none
    /// when another holds it. Its text is left as it is until the holder
    /// writes its own: a file that cannot be made is a ProcessException.
    static std::optional<FileLock> tryTake(const std::string& path);

    /// Replaces the file's text with `text`, saying who holds the lock.
    void describe(const std::string& text) const;

    /// The text of the lock file at `path`: who holds or held its lock.
    static std::string text(const std::string& path);

    /// The open file that holds the lock; a child that inherits it holds the lock as long as it runs.
    int descriptor() const { return fd.get(); }
};

} // namespace Orvel
