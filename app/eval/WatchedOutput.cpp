/*
 * Notices failed writes on an output stream and keeps their cause, which the stream's own state
 * does not tell. WriteErrorWatch takes the place of the stream's buffer, hands all output on to
 * the original one and records errno at the first failure. WatchedOutput turns a failed stream
 * into an exception or, where a closed reader may end the run, into an interruption notice.
 */
#include "app/eval/WatchedOutput.h"

#include "app/output/Interruption.h"
#include "positioning/Exception.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

WriteErrorWatch::WriteErrorWatch(std::ostream& stream) : stream(stream), inner(stream.rdbuf()) {
    const std::ios_base::iostate state = stream.rdstate();
    // Changing the buffer clears the stream's error state, so the saved state is set again; an
    // earlier failure would vanish otherwise.
    stream.rdbuf(this);
    stream.setstate(state);
}

WriteErrorWatch::~WriteErrorWatch() {
    const std::ios_base::iostate state = stream.rdstate();
    stream.rdbuf(inner);
    stream.setstate(state);
}

std::string WriteErrorWatch::reason() const {
    return error == 0 ? "" : std::strerror(error);
}

WriteErrorWatch::int_type WriteErrorWatch::overflow(const int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const int_type res = inner->sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(res, traits_type::eof())) noteFailure();
    return res;
}

std::streamsize WriteErrorWatch::xsputn(const char* s, const std::streamsize n) {
    const std::streamsize written = inner->sputn(s, n);
    if (written < n) noteFailure();
    return written;
}

int WriteErrorWatch::sync() {
    const int res = inner->pubsync();
    if (res != 0) noteFailure();
    return res;
}

void WriteErrorWatch::noteFailure() {
    // The first cause is kept. EIO stands in for an errno of 0, which reason() would take as no
    // error.
    if (error == 0) error = errno != 0 ? errno : EIO;
}

WatchedOutput::WatchedOutput(std::ostream& stream, std::string what, const bool closedStops)
    : stream(stream), watch(stream), what(std::move(what)), closedStops(closedStops) {}

bool WatchedOutput::closedByReader() const {
    return closedStops && !stream && watch.errorNumber() == EPIPE;
}

void WatchedOutput::check() const {
    if (stream) return;
    const std::string reason = watch.reason();
    throw Exception("cannot write " + what + ": " + (reason.empty() ? "the write failed" : reason));
}

void WatchedOutput::flushAndCheck() {
    // Flushing brings out failures of text still buffered, before check() looks.
    if (stream) stream.flush();
    check();
}

void WatchedOutput::onUpdate(const ReplayUpdate&) {
    if (closedByReader()) {
        Interruption::notice(SIGPIPE);
        return;
    }
    check();
}

bool WatchedOutput::occupyClosedStandardDescriptors() {
    bool stdoutOpen = true;
    for (int fd = 0; fd <= 2; ++fd) {
        // If only 1 is closed, /dev/null takes that number; otherwise the next file opened would
        // get it and receive the standard output.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) stdoutOpen = false;
        // The lowest free number is taken: `fd` itself, as the lower ones are open.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) close(opened);
    }
    return stdoutOpen;
}
