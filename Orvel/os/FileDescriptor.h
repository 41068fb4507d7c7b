#pragma once

// A file descriptor owned by this process: closed when its owner goes, moved
// but never copied, so that no descriptor is closed twice or left open.

#include <utility>

#include <unistd.h>

namespace Orvel {

class FileDescriptor {
    int fd = -1;

public:
    FileDescriptor() = default;
    explicit FileDescriptor(const int fd) : fd(fd) {}
    FileDescriptor(FileDescriptor&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& o) noexcept {
        if (this != &o) {
            reset();
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

} // namespace Orvel
