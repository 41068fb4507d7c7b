#pragma once

// The time a sensor log spans, from its first to its last record. Step and
// turn times count from the log's first record, so they must lie within 0
// and the span's length: the replay applies a step once the log has passed
// its time, so a step before 0 would land in the first update and one beyond
// the log's end would never be walked. A time up to END_SLACK_ms after the
// last record is let pass: a recording cut at a time keeps the steps and
// turn samples up to it, while its log's last record comes a little before.

#include "app/reader/NumberText.h"
#include "app/reader/RecordScanner.h"

#include <cstdint>
#include <string>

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
    void accept(const RecordScanner& scanner, const float t_ms) const {
        if (!holds(t_ms)) scanner.failRecord(condition(), NumberText::toText(t_ms));
    }

    // The condition a time outside the span breaks, for messages.
    std::string condition() const {
        return "the time must lie from 0 to " + std::to_string(latest_ms()) +
               " ms, the span of the sensor log " + file + " from its first record (line " +
               std::to_string(firstLine) + ", " + std::to_string(first_ms) + " ms) to " +
               std::to_string(END_SLACK_ms) + " ms after its last (line " + std::to_string(lastLine) + ", " +
               std::to_string(last_ms) + " ms): times count from the log's first record";
    }
};
