#pragma once

// Console log of the grid construction: "[" + tag right-aligned in 12 columns
// + "] " + text, and " (took: Nms)" appended by tock() when a timed step ends.
// One process-wide timer: a second tick() before tock() replaces the first.

#include "positioning/misc/Time.h"

#include <iomanip>
#include <iostream>
#include <string>

// Zero-initialised, i.e. the clock's epoch, until the first Log::tick().
inline Time::TimePoint LogLastTick{};

class Log {
public:
    static void addComp(const char* component) {
        std::cout << "[" << std::setw(12) << std::setfill(' ') << std::right << component << "] ";
    }

    static void add(const char* comp, const std::string what, const bool nl = true) {
        addComp(comp);
        std::cout << what;
        if (nl) {
            std::cout << std::endl;
        } else {
            std::cout << std::flush;
        }
    }

    static void tick() { LogLastTick = Time::tick(); }

    static void tock() {
        const Time::TimePoint now = Time::tick();
        const int ms = Time::diffMS(LogLastTick, now);
        LogLastTick = now;
        std::cout << " (took: " << ms << "ms)" << std::endl;
    }
};
