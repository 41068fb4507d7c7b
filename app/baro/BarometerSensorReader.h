#pragma once

// Turns the raw pressure readings of barometer lines (sensor type 5, the
// pressure in hPa as a decimal number) into a smoothed pressure change
// relative to the start of the walk, and the smoothed pressure itself. The first 3 s of barometer data are
// skipped while the sensor settles; the first 10 readings after that form a
// fixed reference, and the last 10 readings the current value, both medians.

#include "app/observation/BarometerObservation.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorEntry.h"
#include "app/reader/SensorFileError.h"
#include "positioning/math/MovingMedian.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class BarometerSensorReader {
public:
    static constexpr int32_t SENSOR_TYPE = 5;

    static constexpr int avgSize = 10;
    static constexpr int startAvgSize = 10;

    MovingMedian<float> avg{avgSize};
    MovingMedian<float> avgStart{startAvgSize};

    // Timestamp of the first barometer line, ms; valid once `skipSet`.
    uint64_t skipTS = 0;

    // A separate flag, so that a log whose first barometer line has the
    // timestamp 0 still skips 3 s from that line.
    bool skipSet = false;

    // Consumes one barometer line of a log in time order: null during the
    // first 3000 ms after the first line, else a new observation for the
    // caller. A payload that does not start with a number throws
    // SensorFileError naming the line, also while readings are skipped.
    std::unique_ptr<BarometerObservation> readBarometer(const SensorEntry& se) {
        const float cur = parsePressure(se);
        if (!skipSet) {
            skipTS = se.ts;
            skipSet = true;
        }
        if (se.ts - skipTS < 3000) return nullptr;

        avg.add(cur);
        if (avgStart.getNumUsed() < startAvgSize) avgStart.add(cur);
        return std::make_unique<BarometerObservation>(avg.get() - avgStart.get(), avg.get());
    }

    // The measuring range of phone barometers, hPa. It holds every pressure
    // of the atmosphere where people walk (some 300 hPa on the highest
    // summits, below 1090 hPa at sea level); a reading outside it is no
    // pressure, and a single one would shift the medians for 10 readings.
    static constexpr float MIN_PRESSURE_hPa = 260;
    static constexpr float MAX_PRESSURE_hPa = 1260;

    // The leading decimal number of the payload; characters after it are
    // ignored. A pressure outside the measuring range throws SensorFileError.
    static float parsePressure(const SensorEntry& se) {
        const size_t len = NumberText::decimalLength(se.data);
        float v = 0;
        if (len == 0 || !NumberText::toFloat(std::string_view(se.data).substr(0, len), v))
            throw SensorFileError::at(se.file, se.line, "barometer payload",
                                      "the pressure must start with a decimal number", se.data);
        if (!(v >= MIN_PRESSURE_hPa && v <= MAX_PRESSURE_hPa))
            throw SensorFileError::at(se.file, se.line, "barometer payload",
                                      "the pressure must lie from " + NumberText::toText(MIN_PRESSURE_hPa) +
                                          " to " + NumberText::toText(MAX_PRESSURE_hPa) +
                                          " hPa, the range of phone barometers",
                                      std::string_view(se.data).substr(0, len));
        return v;
    }
};
