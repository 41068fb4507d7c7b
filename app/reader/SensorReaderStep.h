#pragma once

// Reader of the step file: one decimal number per detected step, its time in
// milliseconds from the first record of the sensor log. Records are returned
// in file order, which must be time order: a step earlier than the one
// before it is refused (equal times are fine), since the replay counts a
// step once the log has passed its time and would hold every later step
// back behind one that is out of order.
//
// A walker takes at most about four steps a second, and the replay hands the
// filter every step again in every later update: a file with more than
// MAX_STEPS_PER_SECOND steps within one second (step times written in seconds
// instead of milliseconds, say) is refused instead of replayed for hours.

#include "Orvel/fs/BoundedRead.h"
#include "app/reader/LogSpan.h"
#include "app/reader/RecordScanner.h"
#include "app/reader/SensorFileError.h"
#include "app/reader/TimeOrder.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

class SensorReaderStep {
public:
    Orvel::BoundedInput fp;

    // A file that cannot be opened, or a directory, is fatal.
    explicit SensorReaderStep(const std::string& path);

    bool hasNext() { return scanner.hasMore(); }

    // From now on a time outside `logSpan`, the span of the sensor log the
    // file belongs to (LogSpan.h), is refused.
    void limitTo(const LogSpan& logSpan) { span = logSpan; }

    // The time of the next step; a malformed number or a time earlier than
    // the previous step's throws SensorFileError.
    float getNext();

    static constexpr size_t MAX_STEPS_PER_SECOND = 10;

private:
    // The times of the last MAX_STEPS_PER_SECOND steps, oldest at `next`.
    std::array<float, MAX_STEPS_PER_SECOND> recent{};
    size_t next = 0;
    size_t seen = 0;

    void checkRate(const float ts);

    RecordScanner scanner;
    std::optional<LogSpan> span;
    TimeOrder<float> order{"time", "step", "steps"};
};
