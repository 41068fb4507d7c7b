#pragma once

// What the simulated phone and the offline step and turn detection produce:
// the sensor log records, the detected steps, the turn samples, together with
// the truth they were made from (for checks and tests).

#include "tools/sim/WalkTrajectory.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Sensor type codes of the log.
namespace SensorType {
inline constexpr int ACCELEROMETER = 0;
inline constexpr int GYROSCOPE = 3;
inline constexpr int BAROMETER = 5;
inline constexpr int ORIENTATION = 6;
inline constexpr int WIFI = 8;
inline constexpr int BEACON = 9;
inline constexpr int MARKER = 99;
} // namespace SensorType

struct LogRecord {
    // epoch milliseconds
    uint64_t ts = 0;
    int type = 0;
    // one word without white space
    std::string payload;
};

struct TurnSample {
    // milliseconds from the first log record
    double ts = 0;
    // heading change of the phone since the previous sample, degrees, counter-clockwise positive
    double deltaHeading_deg = 0;
    // change of the walking direction since the previous sample, degrees
    double deltaMotion_deg = 0;
};

struct Recording {
    // in time order; the first record carries the start time
    std::vector<LogRecord> log;
    // milliseconds from the first log record, in time order
    std::vector<double> steps;
    std::vector<TurnSample> turns;

    // the truth behind it
    WalkTrajectory truth;
    // epoch milliseconds of the trajectory's time 0
    uint64_t start_ms = 0;
};

// The log timestamp of the moment t_s seconds after the first record.
inline uint64_t logTime(const uint64_t start_ms, const double t_s) {
    return start_ms + static_cast<uint64_t>(std::llround(t_s * 1000.0));
}

// printf into a string, for payloads.
std::string format(const char* fmt, ...);

} // namespace sim
