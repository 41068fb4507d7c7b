#pragma once

// An outside program started as a child process and fed text through its
// standard input. Text is collected in a buffer and written to the child in
// one block on flush().
//
// The child's standard output and standard error are read all the time by a
// thread of their own, so that a child that writes a lot never blocks on a
// full pipe (and, waiting for that, never stops reading its input). Standard
// output is thrown away; the last lines of standard error are kept for
// messages and may be echoed to this process's standard error. A thread
// rather than a poll loop inside flush(): a child may write while nobody
// feeds it (a plot window's messages while the live view holds its last
// frame), and only a reader of its own drains the pipes then.
//
// Feeding never blocks for ever: the write waits with poll() and gives up
// when the child has taken nothing for ProcessSettings::stall. A child that
// has ended makes the write fail with EPIPE (SIGPIPE is blocked around it),
// and the message names the child's exit status and its last error line.
//
// The child gets the three pipes as its standard streams and no other
// descriptor of this process; it is reaped on every path.
//
// Process::spawn() starts a child that is not fed: its standard streams on
// files, and made to end with the process that started it (SpawnSettings).

#include "Orvel/os/FileDescriptor.h"
#include "Orvel/os/ProcessException.h"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

struct pollfd;

namespace Orvel {

/// How Process::spawn() starts a child that runs on its own.
struct SpawnSettings {
    /// The files of its standard streams; the error file is appended to when `appendError`.
    std::string input = "/dev/null";
    std::string output = "/dev/null";
    std::string error = "/dev/null";
    bool appendError = false;

    /// The child leads a process group of its own, so that killpg(pid, ...)
    /// reaches it and whatever it starts in turn, and a signal of the
    /// terminal reaches only the parent, which decides what the child gets.
    bool ownGroup = true;

    /// Sent to the child when the thread that spawned it ends (by any death
    /// of the parent, SIGKILL included); 0 for none. A child that outlives
    /// its parent may race with a new one over the same files.
    int parentDeathSignal = SIGKILL;

    /// Descriptors the child inherits besides its standard streams (say, a
    /// lock that must stay held while the child runs); every other one is closed.
    std::vector<int> inherited;
};

struct ProcessSettings {
    /// The child's name in messages; the program's file name when empty.
    std::string name;

    /// How long a write may wait without the child taking a single byte before
    /// the child counts as stuck. Long enough for any frame or picture a
    /// plotting program draws between two reads, short enough that a hung
    /// child ends the run with a message instead of blocking it.
    std::chrono::milliseconds stall{30000};

    /// Lines of standard error kept for messages; longer lines are cut.
    size_t keptErrorLines = 20;
    size_t maxErrorLineLength = 1000;

    /// Echo every line of the child's standard error, after this prefix, to
    /// this process's standard error; up to `echoLimit` lines, then one note.
    bool echoErrors = false;
    std::string echoPrefix;
    size_t echoLimit = 50;

    /// Turns the kept error lines into the one-line account used in messages;
    /// the last non-blank line when not set.
    std::function<std::string(const std::vector<std::string>&)> summarizeErrors;
};

class Process {
    static constexpr int CHILD = 0;
    static constexpr int READ = 0;
    static constexpr int WRITE = 1;

    using Fd = FileDescriptor;

    struct Pipe {
        Fd read;
        Fd write;
    };

    // The last lines of the child's standard error, written by the reader
    // thread and read by the owner.
    class ErrorTail {
        const ProcessSettings& settings;
        mutable std::mutex mutex;
        std::deque<std::string> lines;
        std::string partial;
        bool cut = false;
        size_t echoed = 0;

    public:
        explicit ErrorTail(const ProcessSettings& settings) : settings(settings) {}

        void add(const char* data, size_t size);

        /// The child's standard error has ended; an unfinished last line counts.
        void finish();

        std::vector<std::string> get() const;

    private:
        std::string endLine();

        // Outside the lock, so that a slow standard error never holds up the
        // owner; each line in one write, so that it does not interleave with
        // the owner's messages.
        void echo(const std::vector<std::string>& ended);
    };

    const ProcessSettings settings;
    const std::string name;
    std::stringstream ss;
    pid_t pid = 0;
    Fd toChild;
    Fd fromChildOut;
    Fd fromChildErr;
    Pipe wake;
    ErrorTail errors{settings};
    // Set once the child can no longer be fed; every later flush repeats it.
    std::string endedMessage;
    // Last: it uses the descriptors above and is joined before they close.
    std::jthread reader;

public:
    /// Starts the program at path `cmd`; `args` is its argument 0 and the only argument.
    Process(const std::string& cmd, const std::string& args, ProcessSettings childSettings = {});

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    /// Closes the child's input and kills the child; the child is reaped.
    ~Process();

    /// Appends to the outgoing buffer; nothing is sent yet.
    Process& operator<<(std::string data);

    /// Writes the whole buffer to the child and empties it. On failure the
    /// buffer keeps its text and the exception says why: the child ended (its
    /// exit status and last error line) or took nothing for the stall time.
    void flush();

    /// Closes the child's input and waits up to `timeout_ms` for it to exit on
    /// its own (a plotting program finishes its output first), killing it after
    /// that. Returns the wait status (WIFEXITED, WEXITSTATUS). Unsent buffered
    /// text is dropped. Must be called at most once.
    int closeAndWait(int timeout_ms);

    /// The last lines the child wrote to its standard error, oldest first.
    std::vector<std::string> errorLines() const;

    /// The child's last error in one line ("" when it wrote none).
    std::string lastError() const;

    /// "exit status N" or "killed by signal N (SIGNAME)", for a wait status.
    static std::string describeStatus(int status);

    /// Starts `args` (args[0] the program's path) as a child that runs on
    /// its own, as `s` says, and returns its process id; the caller reaps
    /// it. A file that cannot be opened or a program that cannot be run is a
    /// ProcessException naming it.
    static pid_t spawn(const std::vector<std::string>& args, const SpawnSettings& s);

    /// Whether `path` names a regular file this process may execute.
    static bool isExecutable(const std::string& path);

private:
    static std::string baseName(const std::string& path);

    static Pipe makePipe(const std::string& cmd);

    // Only async-signal-safe calls from here on: the parent may run threads.
    [[noreturn]] static void runChild(int in, int out, int err, const std::string& cmd,
                                      const std::string& args, const std::string& execFailed);

    // The reader thread: drains both output pipes until both end or a stop is
    // requested, and then takes what is left in them without waiting.
    void readOutputs(std::stop_token stop);

    // One read; false when nothing more is there for now (or ever).
    bool readSome(pollfd& p, bool isError, std::vector<char>& buf);

    void stopReader();

    void killAndReap();

    /// Waits up to `timeout` for the child to exit, kills it after that (and
    /// then sets `killed`). Returns 1 when its status was collected, -1 when
    /// there was none to collect.
    int waitForExit(std::chrono::milliseconds timeout, int& status, bool& killed);

    /// Collects the child's exit status: 1 when collected, 0 while the child
    /// still runs (WNOHANG), -1 when there is nothing to wait for (for example
    /// SIGCHLD ignored, so the child was reaped automatically).
    int reap(int options, int& status);

    void writeAll(const std::string& data);

    [[noreturn]] void fail(const std::string& message);

    // The child closed its input, which means it ended or is about to: its
    // status and last words, once it has gone.
    std::string endedAccount();

    std::string stalledAccount() const;

    static std::string seconds(std::chrono::milliseconds d);
};

} // namespace Orvel
