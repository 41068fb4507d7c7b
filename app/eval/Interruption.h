#pragma once

// SIGINT and SIGTERM while an object of this class lives: the first signal
// only records its number, which the replay reads between two records, so
// that the reports can be closed with what is complete and marked as cut
// short. The handler resets itself, so a second signal ends the program the
// usual way at once. A signal that the program was started ignoring (as
// background jobs of a script are) stays ignored. Slow system calls are
// restarted after the handler, so that no write to a pipe or terminal is
// lost to it; the pause and the hold of the replay end early.

#include <csignal>
#include <string>

class Interruption {
public:
    enum class HangUp { Default, Caught };

    explicit Interruption(const HangUp hangUp = HangUp::Default) : hangUpCaught(hangUp == HangUp::Caught) {
        received = 0;
        catchSignal(SIGINT, oldInt);
        catchSignal(SIGTERM, oldTerm);
        if (hangUpCaught) catchSignal(SIGHUP, oldHup);
    }

    ~Interruption() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        if (hangUpCaught) sigaction(SIGHUP, &oldHup, nullptr);
    }

    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The number of the signal that arrived, 0 while none did.
    int signal() const { return received; }

    // Becomes non-zero when a signal arrives; for ReplaySettings::stop.
    const volatile std::sig_atomic_t* flag() const { return &received; }

    static std::string name(const int sig) {
        switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(sig);
        }
    }

private:
    static inline volatile std::sig_atomic_t received = 0;

    const bool hangUpCaught;
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    struct sigaction oldHup {};

    static void onSignal(const int sig) { received = sig; }

    static void catchSignal(const int sig, struct sigaction& old) {
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) return;
        struct sigaction act {};
        act.sa_handler = onSignal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(sig, &act, nullptr);
    }
};
