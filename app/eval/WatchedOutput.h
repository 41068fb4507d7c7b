#pragma once

// Output streams whose failures end the run instead of passing unnoticed: a
// full disk, a closed or full standard output (">/dev/full", ">&-"). A
// stream only keeps that a write failed; by the time the program looks,
// errno has long been overwritten, so the reason is kept at the failing
// write itself.

#include "app/eval/ReplayListener.h"

#include <ostream>
#include <streambuf>
#include <string>

// Passes everything on to the buffer of the stream it is put in front of and
// keeps errno of the first write that failed there.
class WriteErrorWatch : public std::streambuf {
public:
    explicit WriteErrorWatch(std::ostream& stream);

    // The stream's state outlives the watch.
    ~WriteErrorWatch() override;

    WriteErrorWatch(const WriteErrorWatch&) = delete;
    WriteErrorWatch& operator=(const WriteErrorWatch&) = delete;

    // The reason of the first failed write; empty while none failed.
    std::string reason() const;

    // errno of the first failed write; 0 while none failed.
    int errorNumber() const { return error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::ostream& stream;
    std::streambuf* const inner;
    int error = 0;

    void noteFailure();
};

// One output of the run, e.g. standard output or the CSV file, with what it
// carries for the message. As a listener it stops the replay at the first
// update after a write failed, rather than replaying on for nobody.
class WatchedOutput : public ReplayListener {
public:
    // `what` completes "cannot write ...", e.g. "the CSV file 'run.csv'".
    // With `closedStops`, a reader that has gone (EPIPE) stops the replay
    // as SIGPIPE does (Interruption::notice) instead of failing it.
    WatchedOutput(std::ostream& stream, std::string what, bool closedStops = false);

    // Whether the stream's reader has gone and the stream stops the replay for it.
    bool closedByReader() const;

    // Throws when a write has failed so far.
    void check() const;

    // Passes on what is buffered first.
    void flushAndCheck();

    void onUpdate(const ReplayUpdate&) override;

    // Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed,
    // so that no file the program opens takes its number and then receives
    // what is meant for standard output or error. Returns whether standard
    // output was open.
    static bool occupyClosedStandardDescriptors();

private:
    std::ostream& stream;
    WriteErrorWatch watch;
    std::string what;
    bool closedStops;
};
