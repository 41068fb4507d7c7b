#pragma once

// The time a sensor log spans, from its first to its last record. Step and
// turn times count from the log's first record, so they must lie within 0
// and the span's length: the replay applies a step once the log has passed
// its time, so a step before 0 would land in the first update and one beyond
// the log's end would never be walked. A time up to END_SLACK_ms after the
// last record is let pass: a recording cut at a time keeps the steps and
// turn samples up to it, while its log's last record comes a little before.

#include <cstdint>
#include <string>

class RecordScanner;

struct LogSpan {
    static constexpr uint64_t END_SLACK_ms = 1000;

    std::string file;
    uint64_t first_ms = 0;
    uint64_t last_ms = 0;
    uint64_t firstLine = 0;
    uint64_t lastLine = 0;

    double length_ms() const { return static_cast<double>(last_ms - first_ms); }

    // The latest step or turn time, ms from the first record.
    uint64_t latest_ms() const { return last_ms - first_ms + END_SLACK_ms; }

    bool holds(const float t_ms) const {
        return t_ms >= 0.0f && static_cast<double>(t_ms) <= static_cast<double>(latest_ms());
    }

    // Takes the time `t_ms` of the step or turn record `scanner` has just
    // read; throws its SensorFileError when it lies outside the span.
    void accept(const RecordScanner& scanner, const float t_ms) const;

    // The condition a time outside the span breaks, for messages.
    std::string condition() const;
};
