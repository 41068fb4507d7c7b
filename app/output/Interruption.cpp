/*
 * Records termination signals as a number the run can poll, and keeps a broken pipe from ending
 * the process. Both classes save the earlier disposition when constructed and put it back when
 * destroyed, so objects that handle the same signal must be nested. The recorded number is static,
 * shared by every Interruption object.
 */
#include "app/output/Interruption.h"

Interruption::Interruption(const HangUp hangUp) : hangUpCaught(hangUp == HangUp::Caught) {
    // Cleared before the handlers go in, so that a signal arriving during construction is kept.
    received = 0;
    catchSignal(SIGINT, oldInt);
    catchSignal(SIGTERM, oldTerm);
    if (hangUpCaught) catchSignal(SIGHUP, oldHup);
}

Interruption::~Interruption() {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (hangUpCaught) sigaction(SIGHUP, &oldHup, nullptr);
}

std::string Interruption::name(const int sig) {
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE (standard output closed)";
    default:
        return "signal " + std::to_string(sig);
    }
}

void Interruption::onSignal(const int sig) {
    received = sig;
}

void Interruption::catchSignal(const int sig, struct sigaction& old) {
    // Queried first, so that `old` can be restored even when an ignored signal is left alone.
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction act {};
    act.sa_handler = onSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(sig, &act, nullptr);
}

PipeSignalAsError::PipeSignalAsError() {
    sigaction(SIGPIPE, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction act {};
    act.sa_handler = [](int) {};
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &act, nullptr);
}

PipeSignalAsError::~PipeSignalAsError() {
    sigaction(SIGPIPE, &old, nullptr);
}
