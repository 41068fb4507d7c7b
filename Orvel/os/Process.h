#pragma once

// An outside program started as a child process and fed text through its
// standard input. Text is collected in a buffer and written to the child in
// one block on flush(). The child's standard output goes into a pipe that
// nothing reads; its standard error is inherited.

#include "Orvel/os/ProcessException.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Orvel {

class Process {
    static constexpr int CHILD = 0;
    static constexpr int READ = 0;
    static constexpr int WRITE = 1;

    std::stringstream ss;
    pid_t pid = 0;
    int pipeToProcess[2] = {0, 0};
    int pipeFromProcess[2] = {0, 0};
    bool pipesOpen = false;

public:
    /// Starts the program at path `cmd`; `args` is its argument 0 and the only argument.
    Process(const std::string& cmd, const std::string& args) {
        // A child whose exec fails dies unseen, so a missing program is reported here.
        if (!isExecutable(cmd)) throw ProcessException("program not found or not executable: " + cmd);

        if (pipe(pipeToProcess) != 0) throw ProcessException("error while creating pipe for process: " + cmd);
        if (pipe(pipeFromProcess) != 0) {
            ::close(pipeToProcess[READ]);
            ::close(pipeToProcess[WRITE]);
            throw ProcessException("error while creating pipe for process: " + cmd);
        }
        // The parent's ends must not leak into later children: a second child
        // holding our write end would keep this child from ever seeing the end of its input.
        fcntl(pipeToProcess[WRITE], F_SETFD, FD_CLOEXEC);
        fcntl(pipeFromProcess[READ], F_SETFD, FD_CLOEXEC);

        pid = fork();
        if (pid < 0) {
            for (int fd :
                 {pipeToProcess[READ], pipeToProcess[WRITE], pipeFromProcess[READ], pipeFromProcess[WRITE]})
                ::close(fd);
            pid = 0;
            throw ProcessException("error while creating fork for process: " + cmd);
        }
        if (pid == CHILD) runChild(cmd, args);

        ::close(pipeToProcess[READ]);
        ::close(pipeFromProcess[WRITE]);
        pipesOpen = true;
    }

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    /// Closes the input and output pipes and kills the child; the child is reaped.
    ~Process() {
        closePipes();
        if (pid > 0) {
            kill(pid, SIGKILL);
            int status = 0;
            reap(0, status);
        }
    }

    /// Appends to the outgoing buffer; nothing is sent yet.
    Process& operator<<(std::string data) {
        ss << data;
        return *this;
    }

    /// Writes the whole buffer to the child and empties it. On failure the
    /// buffer keeps its text. A child that has ended makes this throw instead
    /// of killing the caller with SIGPIPE.
    void flush() {
        const std::string data = ss.str();
        writeAll(data);
        ss.str("");
        ss.clear();
    }

    /// Closes the child's input and waits up to `timeout_ms` for it to exit on
    /// its own (a plotting program finishes its output first), killing it after
    /// that. Returns the wait status (WIFEXITED, WEXITSTATUS). Unsent buffered
    /// text is dropped. Must be called at most once.
    int closeAndWait(int timeout_ms) {
        if (pid <= 0) throw ProcessException("the child process has already been waited for");
        closePipes();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int status = 0;
        int reaped = reap(WNOHANG, status);
        while (reaped == 0 && std::chrono::steady_clock::now() < deadline) {
            usleep(2000);
            reaped = reap(WNOHANG, status);
        }
        if (reaped == 0) {
            kill(pid, SIGKILL);
            reaped = reap(0, status);
        }
        if (reaped < 0) throw ProcessException("error while waiting for the child process");
        return status;
    }

    /// Whether `path` names a regular file this process may execute.
    static bool isExecutable(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
    }

private:
    [[noreturn]] void runChild(const std::string& cmd, const std::string& args) {
        ::close(pipeToProcess[WRITE]);
        ::close(pipeFromProcess[READ]);
        dup2(pipeToProcess[READ], STDIN_FILENO);
        dup2(pipeFromProcess[WRITE], STDOUT_FILENO);
        if (pipeToProcess[READ] > STDOUT_FILENO) ::close(pipeToProcess[READ]);
        if (pipeFromProcess[WRITE] > STDOUT_FILENO) ::close(pipeFromProcess[WRITE]);
        execl(cmd.c_str(), args.c_str(), static_cast<char*>(nullptr));
        const std::string msg = "error while executing process: " + cmd + "\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, msg.data(), msg.size());
        // _exit: the parent's atexit handlers and stdio buffers belong to the parent.
        _exit(127);
    }

    void closePipes() {
        if (!pipesOpen) return;
        ::close(pipeToProcess[WRITE]);
        ::close(pipeFromProcess[READ]);
        pipesOpen = false;
    }

    /// Collects the child's exit status: 1 when collected, 0 while the child
    /// still runs (WNOHANG), -1 when there is nothing to wait for (for example
    /// SIGCHLD ignored, so the child was reaped automatically).
    int reap(int options, int& status) {
        for (;;) {
            const pid_t r = waitpid(pid, &status, options);
            if (r == 0) return 0;
            if (r < 0 && errno == EINTR) continue;
            pid = 0;
            return r < 0 ? -1 : 1;
        }
    }

    void writeAll(const std::string& data) {
        SigPipeBlock guard;
        const char* p = data.data();
        size_t left = data.size();
        // A pipe may take less than asked when the block exceeds its buffer.
        while (left > 0) {
            const ssize_t n = write(pipeToProcess[WRITE], p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ProcessException("error writing complete data block to child. FIXME.");
            p += n;
            left -= static_cast<size_t>(n);
        }
    }

    /// Blocks SIGPIPE while writing and consumes one raised by the write, so
    /// that a write to an ended child fails with EPIPE instead of ending the
    /// process. The signal disposition (inherited by later children) is left alone.
    class SigPipeBlock {
        sigset_t pipeSet;
        sigset_t oldMask;
        bool wasPending = false;

        static bool pending() {
            sigset_t set;
            sigpending(&set);
            return sigismember(&set, SIGPIPE) == 1;
        }

    public:
        SigPipeBlock() {
            sigemptyset(&pipeSet);
            sigaddset(&pipeSet, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
            wasPending = pending();
        }
        ~SigPipeBlock() {
            if (!wasPending && pending()) {
                const timespec zero{0, 0};
                while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
            pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
        }
        SigPipeBlock(const SigPipeBlock&) = delete;
        SigPipeBlock& operator=(const SigPipeBlock&) = delete;
    };
};

} // namespace Orvel
