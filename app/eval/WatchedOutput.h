#pragma once

// Output streams whose failures end the run instead of passing unnoticed: a
// full disk, a closed or full standard output (">/dev/full", ">&-"). A
// stream only keeps that a write failed; by the time the program looks,
// errno has long been overwritten, so the reason is kept at the failing
// write itself.

#include "app/eval/ReplayListener.h"
#include "app/eval/ReplayUpdate.h"
#include "app/output/Interruption.h"
#include "positioning/Exception.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// Passes everything on to the buffer of the stream it is put in front of and
// keeps errno of the first write that failed there.
class WriteErrorWatch : public std::streambuf {
public:
    explicit WriteErrorWatch(std::ostream& stream) : stream(stream), inner(stream.rdbuf()) {
        const std::ios_base::iostate state = stream.rdstate();
        stream.rdbuf(this);
        stream.setstate(state);
    }

    // The stream's state outlives the watch.
    ~WriteErrorWatch() override {
        const std::ios_base::iostate state = stream.rdstate();
        stream.rdbuf(inner);
        stream.setstate(state);
    }

    WriteErrorWatch(const WriteErrorWatch&) = delete;
    WriteErrorWatch& operator=(const WriteErrorWatch&) = delete;

    // The reason of the first failed write; empty while none failed.
    std::string reason() const { return error == 0 ? "" : std::strerror(error); }

    // errno of the first failed write; 0 while none failed.
    int errorNumber() const { return error; }

protected:
    int_type overflow(const int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const int_type res = inner->sputc(traits_type::to_char_type(c));
        if (traits_type::eq_int_type(res, traits_type::eof())) noteFailure();
        return res;
    }

    std::streamsize xsputn(const char* s, const std::streamsize n) override {
        const std::streamsize written = inner->sputn(s, n);
        if (written < n) noteFailure();
        return written;
    }

    int sync() override {
        const int res = inner->pubsync();
        if (res != 0) noteFailure();
        return res;
    }

private:
    std::ostream& stream;
    std::streambuf* const inner;
    int error = 0;

    void noteFailure() {
        if (error == 0) error = errno != 0 ? errno : EIO;
    }
};

// One output of the run, e.g. standard output or the CSV file, with what it
// carries for the message. As a listener it stops the replay at the first
// update after a write failed, rather than replaying on for nobody.
class WatchedOutput : public ReplayListener {
public:
    // `what` completes "cannot write ...", e.g. "the CSV file 'run.csv'".
    // With `closedStops`, a reader that has gone (EPIPE) stops the replay
    // as SIGPIPE does (Interruption::notice) instead of failing it.
    WatchedOutput(std::ostream& stream, std::string what, const bool closedStops = false)
        : stream(stream), watch(stream), what(std::move(what)), closedStops(closedStops) {}

    // Whether the stream's reader has gone and the stream stops the replay for it.
    bool closedByReader() const { return closedStops && !stream && watch.errorNumber() == EPIPE; }

    // Throws when a write has failed so far.
    void check() const {
        if (stream) return;
        const std::string reason = watch.reason();
        throw Exception("cannot write " + what + ": " + (reason.empty() ? "the write failed" : reason));
    }

    // Passes on what is buffered first.
    void flushAndCheck() {
        if (stream) stream.flush();
        check();
    }

    void onUpdate(const ReplayUpdate&) override {
        if (closedByReader()) {
            Interruption::notice(SIGPIPE);
            return;
        }
        check();
    }

    // Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed,
    // so that no file the program opens takes its number and then receives
    // what is meant for standard output or error. Returns whether standard
    // output was open.
    static bool occupyClosedStandardDescriptors() {
        bool stdoutOpen = true;
        for (int fd = 0; fd <= 2; ++fd) {
            if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
            if (fd == STDOUT_FILENO) stdoutOpen = false;
            // The lowest free number is taken: `fd` itself, as the lower ones are open.
            const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened != -1 && opened != fd) close(opened);
        }
        return stdoutOpen;
    }

private:
    std::ostream& stream;
    WriteErrorWatch watch;
    std::string what;
    bool closedStops;
};
