/*
 * Writes tagged log text and closes timed steps with their duration; callers pair tick() with
 * tock() around the work.
 */
#include "positioning/misc/Log.h"

#include <iomanip>

void Log::addComp(const char* component) {
    if (LogOutput == nullptr) return;
    *LogOutput << "[" << std::setw(12) << std::setfill(' ') << std::right << component << "] ";
}

void Log::add(const char* comp, const std::string what, const bool nl) {
    if (LogOutput == nullptr) return;
    addComp(comp);
    *LogOutput << what;
    if (nl) {
        *LogOutput << std::endl;
    } else {
        *LogOutput << std::flush;
    }
}

void Log::tick() {
    LogLastTick = Time::tick();
}

void Log::tock() {
    const Time::TimePoint now = Time::tick();
    const int ms = Time::diffMS(LogLastTick, now);
    // The timer restarts even while output is off, so a further tock() without tick() measures
    // from this one.
    LogLastTick = now;
    if (LogOutput != nullptr) *LogOutput << " (took: " << ms << "ms)" << std::endl;
}
