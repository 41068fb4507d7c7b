#pragma once

// Wall-clock time points for the construction log.

#include <chrono>

class Time {
public:
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

    static TimePoint tick() {
        return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    }

    // Whole milliseconds from tick1 to tick2, truncated toward zero.
    static int diffMS(const TimePoint tick1, const TimePoint tick2) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(tick2 - tick1).count());
    }
};
