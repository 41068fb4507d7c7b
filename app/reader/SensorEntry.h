#pragma once

// One record of the sensor log: when, which sensor, and the sensor's payload,
// which the sensor's own reader parses. The record also remembers where it was
// read, so that a payload parser can name the file and line of bad input.

#include <cstdint>
#include <string>

struct SensorEntry {
    // Milliseconds as recorded by the phone.
    uint64_t ts = 0;

    // Sensor type code: 5 barometer, 6 orientation, 8 WiFi scan, 9 beacon,
    // 99 ground-truth marker; other codes are ignored.
    int32_t idx = 0;

    // One word without white space.
    std::string data;

    // Origin of the record: the file it came from and the line it starts on.
    std::string file;
    uint64_t line = 0;
};
