#pragma once

// SIGINT and SIGTERM while an object of this class lives: the first signal
// only records its number, which the replay reads between two records, so
// that the reports can be closed with what is complete and marked as cut
// short. The handler resets itself, so a second signal ends the program the
// usual way at once. A signal that the program was started ignoring (as
// background jobs of a script are) stays ignored. Slow system calls are
// restarted after the handler, so that no write to a pipe or terminal is
// lost to it; the pause and the hold of the replay end early. A standard
// output closed by its reader stops the replay as SIGPIPE: see notice().

#include <csignal>
#include <string>

class Interruption {
public:
    enum class HangUp { Default, Caught };

    explicit Interruption(HangUp hangUp = HangUp::Default);
    ~Interruption();

    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The number of the signal that arrived, 0 while none did.
    int signal() const { return received; }

    // Becomes non-zero when a signal arrives; for ReplaySettings::stop.
    const volatile std::sig_atomic_t* flag() const { return &received; }

    // Stops the replay as signal `sig` does, unless one did already: for a
    // SIGPIPE that a write has turned into EPIPE (see PipeSignalAsError).
    static void notice(const int sig) {
        if (received == 0) received = sig;
    }

    static std::string name(int sig);

private:
    static inline volatile std::sig_atomic_t received = 0;

    const bool hangUpCaught;
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    struct sigaction oldHup {};

    static void onSignal(int sig);
    static void catchSignal(int sig, struct sigaction& old);
};

// While an object of this class lives, a write to a pipe whose reader has
// gone (`orvel-eval --csv out.csv | head -1`) fails with EPIPE instead of
// ending the program on the spot, so that the run can close its reports as
// after any signal. The handler does nothing and, unlike SIG_IGN, is not
// inherited by the gnuplot process. A SIGPIPE the program was started
// ignoring stays ignored, with the same effect.
class PipeSignalAsError {
public:
    PipeSignalAsError();
    ~PipeSignalAsError();

    PipeSignalAsError(const PipeSignalAsError&) = delete;
    PipeSignalAsError& operator=(const PipeSignalAsError&) = delete;

private:
    struct sigaction old {};
};
