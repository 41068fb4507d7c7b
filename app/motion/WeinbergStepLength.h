#pragma once

// The length of each detected step from the phone's accelerometer (Weinberg):
// K × (a_max − a_min)^(1/4), a_max and a_min the extremes of the magnitude of
// the acceleration over the step's window. A step's window reaches back from
// its time to the previous step's, so that it holds the trough between two
// peaks and only samples that were logged before the step counts; it is at
// most MAX_WINDOW_ms long, so that the first step after a stand does not take
// in the handling of the phone while standing.
//
// The replay feeds every accelerometer record in log order and asks for a
// step's length once the log has passed the step's time.

#include "app/reader/SensorEntry.h"
#include "app/reader/SensorReader.h"

#include <cstdint>
#include <deque>
#include <optional>

class WeinbergStepLength {
public:
    // Sensor type of an accelerometer record: "x;y;z;" in m/s².
    static constexpr int32_t SENSOR_TYPE = 0;

    // The longest window of a step; a step without another within 1.5 s is no
    // step to the detection either.
    static constexpr double MAX_WINDOW_ms = 1500.0;

    explicit WeinbergStepLength(double k) : k(k) {}

    // The magnitude of an accelerometer record's vector, m/s². A payload that
    // is not three decimal numbers each followed by ';' throws SensorFileError
    // naming the record's line.
    static double magnitude(const SensorEntry& se);

    // Whether the log holds an accelerometer record. The search starts at the
    // log's first record, and the reader is rewound to it afterwards.
    static bool inLog(SensorReader& sr);

    // One sample, at `time_ms` from the log's first record; samples come in
    // time order.
    void add(double time_ms, double magnitude_mps2);

    // The length of the step at `time_ms`, metres, from the samples since the
    // previous step (or MAX_WINDOW_ms before it), and the step becomes the
    // previous one. Empty while the window holds fewer than two samples.
    std::optional<double> step(double time_ms);

    // K × range^(1/4) for a range of the magnitude in m/s².
    double length(double range_mps2) const;

    // Whether any sample has been added.
    bool any() const { return seen; }

private:
    struct Sample {
        double time_ms;
        double magnitude;
    };
    double k;
    std::deque<Sample> samples;
    std::optional<double> previousStep_ms;
    bool seen = false;
};
