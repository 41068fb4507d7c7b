#pragma once

// Console log of the grid construction: "[" + tag right-aligned in 12 columns
// + "] " + text, and " (took: Nms)" appended by tock() when a timed step ends.
// One process-wide timer: a second tick() before tock() replaces the first.
// The log goes to standard error, so that standard output holds only a
// program's results; Log::To sends it elsewhere or nowhere for a while.

#include "positioning/misc/Time.h"

#include <iostream>
#include <string>

// Zero-initialised, i.e. the clock's epoch, until the first Log::tick().
inline Time::TimePoint LogLastTick{};

// Where the log goes; nullptr: nowhere.
inline std::ostream* LogOutput = &std::cerr;

class Log {
public:
    // Sends the log to `out` (nullptr: nowhere) while the object lives.
    class To {
    public:
        explicit To(std::ostream* out) : old(LogOutput) { LogOutput = out; }
        ~To() { LogOutput = old; }
        To(const To&) = delete;
        To& operator=(const To&) = delete;

    private:
        std::ostream* old;
    };

    static void addComp(const char* component);

    static void add(const char* comp, const std::string what, bool nl = true);

    static void tick();

    static void tock();
};
