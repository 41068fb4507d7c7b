/*
 * Runs child programs in two ways: fed through a pipe by a Process object, or started on files by
 * spawn. In a Process the owner's thread writes and waits, while the reader thread drains both
 * outputs and hands standard error to ErrorTail, whose mutex guards the kept lines. The end of a
 * child follows a fixed order: collect its status, stop the reader, then read the last error, so
 * that the message includes its final words. A pid of 0 means there is no child left to signal or
 * wait for.
 */
#include "Orvel/os/Process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvel {

namespace {

/// Blocks SIGPIPE while writing and consumes one raised by the write, so
/// that a write to an ended child fails with EPIPE instead of ending the
/// process. The signal disposition (inherited by later children) is left alone.
class SigPipeBlock {
    sigset_t pipeSet;
    sigset_t oldMask;
    // A SIGPIPE that was pending before the block is not ours: the destructor leaves it to be
    // delivered and consumes one only when this is false.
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
        // Comes last, because unblocking the signal while ours is still pending would deliver it.
        pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    }
    SigPipeBlock(const SigPipeBlock&) = delete;
    SigPipeBlock& operator=(const SigPipeBlock&) = delete;
};

} // namespace

// Splits a chunk at its newlines. A piece without one stays in partial until a later chunk or
// finish() ends it, so a line may arrive in any number of reads.
void Process::ErrorTail::add(const char* data, const size_t size) {
    std::vector<std::string> ended;
    {
        const std::lock_guard lock(mutex);
        const char* end = data + size;
        while (data < end) {
            const char* nl =
                static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
            const size_t length = static_cast<size_t>((nl != nullptr ? nl : end) - data);
            // With a limit of 1000 and 990 characters in partial, room is 10: of a piece of 25
            // characters 10 are kept and cut is set. The rest of the line is dropped, so partial
            // never outgrows the limit.
            const size_t room =
                settings.maxErrorLineLength - std::min(partial.size(), settings.maxErrorLineLength);
            partial.append(data, std::min(room, length));
            if (room < length) cut = true;
            if (nl == nullptr) break;
            ended.push_back(endLine());
            data = nl + 1;
        }
    }
    echo(ended);
}

void Process::ErrorTail::finish() {
    std::vector<std::string> ended;
    {
        const std::lock_guard lock(mutex);
        if (!partial.empty() || cut) ended.push_back(endLine());
    }
    echo(ended);
}

std::vector<std::string> Process::ErrorTail::get() const {
    const std::lock_guard lock(mutex);
    return {lines.begin(), lines.end()};
}

// Moves partial into lines and resets it for the next line. The caller must hold the mutex.
std::string Process::ErrorTail::endLine() {
    if (!partial.empty() && partial.back() == '\r') partial.pop_back();
    if (cut) partial += " [...]";
    lines.push_back(std::exchange(partial, std::string()));
    while (lines.size() > settings.keptErrorLines) lines.pop_front();
    cut = false;
    return lines.back();
}

void Process::ErrorTail::echo(const std::vector<std::string>& ended) {
    if (!settings.echoErrors) return;
    for (const std::string& line : ended) {
        std::string text;
        if (echoed < settings.echoLimit) {
            text = settings.echoPrefix + line + "\n";
        } else if (echoed == settings.echoLimit) {
            text = settings.echoPrefix + "(further messages are not shown)\n";
        }
        ++echoed;
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
}

Process::Process(const std::string& cmd, const std::string& args, ProcessSettings childSettings)
    : settings(std::move(childSettings)),
      name(this->settings.name.empty() ? baseName(cmd) : this->settings.name) {
    // A child whose exec fails dies unseen, so a missing program is reported here.
    if (!isExecutable(cmd)) throw ProcessException("program not found or not executable: " + cmd);

    // Every descriptor is close-on-exec: none may leak into a later child,
    // where our write end would keep this child from ever seeing the end of its input.
    Pipe in = makePipe(cmd);
    Pipe out = makePipe(cmd);
    Pipe err = makePipe(cmd);
    wake = makePipe(cmd);

    // Built before fork: after it, the child of a threaded process may not allocate.
    const std::string execFailed = "error while executing process: " + cmd + "\n";

    // The child never returns from runChild, so everything after that call runs in the parent
    // only.
    pid = fork();
    if (pid < 0) {
        pid = 0;
        throw ProcessException("error while creating fork for process: " + cmd);
    }
    if (pid == CHILD) runChild(in.read.get(), out.write.get(), err.write.get(), cmd, args, execFailed);

    // Only our ends move into members. The child's ends close with the local pipes when the
    // constructor returns; if they stayed open here, a write would never fail with EPIPE and the
    // outputs would never reach their end.
    toChild = std::move(in.write);
    fromChildOut = std::move(out.read);
    fromChildErr = std::move(err.read);
    for (const Fd* fd : {&toChild, &fromChildOut, &fromChildErr, &wake.read})
        fcntl(fd->get(), F_SETFL, fcntl(fd->get(), F_GETFL) | O_NONBLOCK);

    // The destructor does not run for an object whose constructor throws, so a child whose reader
    // cannot start is killed and reaped here.
    try {
        reader = std::jthread([this](const std::stop_token stop) { readOutputs(stop); });
    } catch (...) {
        killAndReap();
        throw;
    }
}

// The child goes before the reader, so that the reader's last pass finds everything it wrote.
// After closeAndWait both calls find nothing left to do.
Process::~Process() {
    toChild.reset();
    killAndReap();
    stopReader();
}

Process& Process::operator<<(std::string data) {
    ss << data;
    return *this;
}

void Process::flush() {
    const std::string data = ss.str();
    writeAll(data);
    ss.str("");
    ss.clear();
}

// Also throws after a flush that found the child ended, since endedAccount has collected the
// status by then.
int Process::closeAndWait(int timeout_ms) {
    if (pid <= 0) throw ProcessException("the child process has already been waited for");
    // The child sees the end of its input only now; one that reads until then would otherwise run
    // into the timeout.
    toChild.reset();
    int status = 0;
    bool killed = false;
    const int reaped = waitForExit(std::chrono::milliseconds(timeout_ms), status, killed);
    stopReader();
    if (reaped < 0) throw ProcessException("error while waiting for the child process");
    return status;
}

std::vector<std::string> Process::errorLines() const {
    return errors.get();
}

// Searches from the newest line backwards, skips blank ones and strips leading blanks: from "
// undefined variable: x" followed by "   " it gives "undefined variable: x". A summarizeErrors
// function replaces this search and is called even when there are no lines.
std::string Process::lastError() const {
    const std::vector<std::string> lines = errorLines();
    if (settings.summarizeErrors) return settings.summarizeErrors(lines);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const size_t first = it->find_first_not_of(" \t");
        if (first != std::string::npos) return it->substr(first);
    }
    return "";
}

std::string Process::describeStatus(const int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* abbrev = sigabbrev_np(WTERMSIG(status));
        return "killed by signal " + std::to_string(WTERMSIG(status)) +
               (abbrev != nullptr ? std::string(" (SIG") + abbrev + ")" : "");
    }
    return "wait status " + std::to_string(status);
}

pid_t Process::spawn(const std::vector<std::string>& args, const SpawnSettings& s) {
    if (args.empty()) throw ProcessException("no program to start");
    const auto openFile = [&](const std::string& file, const int flags, const std::string& what) {
        Fd fd(::open(file.c_str(), flags | O_CLOEXEC, 0644));
        if (!fd)
            throw ProcessException("cannot open " + what + " '" + file + "' of '" + args[0] +
                                   "': " + std::strerror(errno));
        return fd;
    };
    const Fd in = openFile(s.input, O_RDONLY, "the input");
    const Fd out = openFile(s.output, O_WRONLY | O_CREAT | O_TRUNC, "the output file");
    const Fd err =
        openFile(s.error, O_WRONLY | O_CREAT | (s.appendError ? O_APPEND : O_TRUNC), "the error file");
    // Tells the parent whether the exec worked. The write end is close-on-exec, so a successful
    // exec closes it and the parent reads an end of file; a failure sends the errno instead.
    Pipe execError = makePipe(args[0]);
    // The pointers refer to the strings in args, and the array is built before the fork because
    // the child may not allocate.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Taken before the fork, so that the child can compare it with getppid() and notice a parent
    // that died before prctl took effect.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) throw ProcessException("cannot start '" + args[0] + "': " + std::strerror(errno));
    if (pid == CHILD) {
        // Only async-signal-safe calls: the parent may run threads.
        int fail = 0;
        if (s.ownGroup && setpgid(0, 0) != 0) fail = errno;
        if (fail == 0 && s.parentDeathSignal != 0) {
            if (prctl(PR_SET_PDEATHSIG, s.parentDeathSignal) != 0) fail = errno;
            // The parent may have died before the request.
            else if (getppid() != parent)
                _exit(128 + s.parentDeathSignal);
        }
        const int streams[3] = {in.get(), out.get(), err.get()};
        for (int i = 0; fail == 0 && i < 3; ++i)
            if (dup2(streams[i], i) < 0) fail = errno;
        // Whatever the parent opened without close-on-exec is not the child's.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // Has to follow close_range, which has just marked these descriptors close-on-exec as
        // well.
        for (const int fd : s.inherited)
            if (fail == 0 && fcntl(fd, F_SETFD, 0) != 0) fail = errno;
        if (fail == 0) {
            execve(argv[0], argv.data(), environ);
            fail = errno;
        }
        [[maybe_unused]] const ssize_t n = ::write(execError.write.get(), &fail, sizeof fail);
        _exit(127);
    }
    // Set on both sides, so that the group exists before either goes on.
    if (s.ownGroup) setpgid(pid, pid);
    // Our own copy must be closed before the read, which would otherwise wait for ever after a
    // successful exec.
    execError.write.reset();
    int fail = 0;
    ssize_t n = 0;
    do {
        n = ::read(execError.read.get(), &fail, sizeof fail);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof fail)) {
        int status = 0;
        // Collects the child that failed to start, since the caller gets no process id to wait
        // for.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw ProcessException("cannot start '" + args[0] + "': " + std::strerror(fail));
    }
    return pid;
}

// Asks for a regular file because a directory can pass the X_OK test too.
bool Process::isExecutable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// "/usr/bin/gnuplot" gives "gnuplot"; a path without a slash is returned whole.
std::string Process::baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Process::Pipe Process::makePipe(const std::string& cmd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw ProcessException("error while creating pipe for process: " + cmd);
    return Pipe{Fd(fds[READ]), Fd(fds[WRITE])};
}

// The F_DUPFD copies are not close-on-exec, unlike the descriptors they come from. They must
// therefore be closed before the exec, by close_range or, where that fails, one by one.
void Process::runChild(int in, int out, int err, const std::string& cmd, const std::string& args,
                       const std::string& execFailed) {
    // Above the standard streams first, so that no dup2 below overwrites
    // another of the three (a parent started with a closed stream gets it
    // back as a pipe end).
    in = fcntl(in, F_DUPFD, 3);
    out = fcntl(out, F_DUPFD, 3);
    err = fcntl(err, F_DUPFD, 3);
    if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0)
        _exit(127);
    // Also whatever the parent opened without close-on-exec.
    if (close_range(3, ~0U, 0) != 0) {
        ::close(in);
        ::close(out);
        ::close(err);
    }
    execl(cmd.c_str(), args.c_str(), static_cast<char*>(nullptr));
    // Standard error is the pipe by now, so the parent's reader receives this text as an ordinary
    // error line and lastError can report it.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, execFailed.data(), execFailed.size());
    // _exit: the parent's atexit handlers and stdio buffers belong to the parent.
    _exit(127);
}

void Process::readOutputs(const std::stop_token stop) {
    // The poll below has no timeout, so a stop request alone would not end it; the byte in the
    // wake pipe does.
    const std::stop_callback wakeUp(stop, [this] {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake.write.get(), &b, 1);
    });
    pollfd fds[3] = {
        {fromChildOut.get(), POLLIN, 0}, {fromChildErr.get(), POLLIN, 0}, {wake.read.get(), POLLIN, 0}};
    std::vector<char> buf(64 * 1024);
    bool stopping = false;
    // An output that has ended gets the descriptor -1, which poll ignores. The loop ends when both
    // are -1 or the wake pipe has something to read.
    while (!stopping && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        stopping = fds[2].revents != 0;
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && fds[i].revents != 0) readSome(fds[i], i == 1, buf);
    }
    // The child has ended: all it wrote is in the pipes. A bound for what
    // a grandchild that still holds them may keep writing.
    for (int round = 0; round < 64 && (fds[0].fd >= 0 || fds[1].fd >= 0); ++round)
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && !readSome(fds[i], i == 1, buf)) fds[i].fd = -1;
    errors.finish();
}

// An interrupted read returns true so that the last pass tries again. EAGAIN returns false but
// keeps the descriptor for the next poll, while an end of file or another error sets it to -1.
// Standard output is read and dropped.
bool Process::readSome(pollfd& p, const bool isError, std::vector<char>& buf) {
    const ssize_t n = ::read(p.fd, buf.data(), buf.size());
    if (n > 0) {
        if (isError) errors.add(buf.data(), static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR) return true;
    if (n < 0 && errno == EAGAIN) return false;
    p.fd = -1;
    return false;
}

// May be called repeatedly: once joined, the thread is no longer joinable.
void Process::stopReader() {
    if (!reader.joinable()) return;
    reader.request_stop();
    reader.join();
}

void Process::killAndReap() {
    // Needed for more than speed: kill with a pid of 0 would signal this process's whole group.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    reap(0, status);
}

// Checks every 2 ms until the deadline, and at least once even with a timeout of 0. A child that
// exits just before the kill still counts as killed, though its status tells how it really ended.
int Process::waitForExit(const std::chrono::milliseconds timeout, int& status, bool& killed) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int reaped = reap(WNOHANG, status);
    while (reaped == 0 && std::chrono::steady_clock::now() < deadline) {
        usleep(2000);
        reaped = reap(WNOHANG, status);
    }
    killed = reaped == 0;
    if (killed) {
        kill(pid, SIGKILL);
        reaped = reap(0, status);
    }
    return reaped;
}

int Process::reap(int options, int& status) {
    for (;;) {
        const pid_t r = waitpid(pid, &status, options);
        if (r == 0) return 0;
        if (r < 0 && errno == EINTR) continue;
        // Forgotten as soon as it is collected, because the system may give the same id to another
        // process.
        pid = 0;
        return r < 0 ? -1 : 1;
    }
}

// The descriptor does not block, so a full pipe gives EAGAIN and the loop waits in poll for room.
void Process::writeAll(const std::string& data) {
    if (!endedMessage.empty()) throw ProcessException(endedMessage);
    SigPipeBlock guard;
    const char* p = data.data();
    size_t left = data.size();
    auto deadline = std::chrono::steady_clock::now() + settings.stall;
    while (left > 0) {
        const ssize_t n = ::write(toChild.get(), p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
            // Progress moves the deadline: with a stall of 30 s, a child that takes a little every
            // 20 s is never given up, however long the whole text needs.
            deadline = std::chrono::steady_clock::now() + settings.stall;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) fail(endedAccount());
        if (n < 0 && errno != EAGAIN) fail(name + ": cannot write to its input: " + std::strerror(errno));

        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) fail(stalledAccount());
        // A write end whose reader has gone polls as ready (POLLERR); the next write tells EPIPE.
        pollfd pfd{toChild.get(), POLLOUT, 0};
        // Rounded up, since a remainder of 0.4 ms cut to 0 would make poll return at once and the
        // loop spin until the deadline.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (::poll(&pfd, 1, static_cast<int>(wait.count())) < 0 && errno != EINTR)
            fail(name + ": cannot wait for its input: " + std::strerror(errno));
    }
}

// Stores the message before throwing, so that the next writeAll repeats it and does not touch the
// pipe again.
void Process::fail(const std::string& message) {
    endedMessage = message;
    throw ProcessException(message);
}

// Waits for the exit first and stops the reader next, so that lastError sees all the child wrote.
// A typical result is "gnuplot ended (exit status 1): undefined variable: x".
std::string Process::endedAccount() {
    toChild.reset();
    if (pid <= 0) return name + " ended before it had read all of its input";
    int status = 0;
    bool killed = false;
    const int reaped = waitForExit(settings.stall, status, killed);
    stopReader();
    const std::string last = lastError();
    if (killed)
        return name + " closed its input but did not end within " + seconds(settings.stall) +
               " s, so it was killed" + (last.empty() ? "" : "; its last message: " + last);
    return name + " ended (" + (reaped > 0 ? describeStatus(status) : "exit status unknown") + ")" +
           (last.empty() ? " before it had read all of its input, without a message" : ": " + last);
}

// The child is still running here and the reader may be adding lines; it is left for closeAndWait
// or the destructor to end.
std::string Process::stalledAccount() const {
    const std::string last = lastError();
    return name + " has taken none of its input for " + seconds(settings.stall) +
           " s; it hangs or waits for something else, so the run stops here" +
           (last.empty() ? "" : " (its last message: " + last + ")");
}

// 30000 ms gives "30" and 2500 ms gives "2.5".
std::string Process::seconds(const std::chrono::milliseconds d) {
    std::ostringstream s;
    s << static_cast<double>(d.count()) / 1000.0;
    return s.str();
}

} // namespace Orvel
