#pragma once

#include <csignal>

#include <sys/resource.h>

// A disk that fills while the files are written: regular files may grow to
// `bytes` while the guard lives, and a write past that fails (EFBIG) as on a
// full disk instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(const rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old{};
    void (*oldHandler)(int) = SIG_DFL;
};
