#pragma once

// Reader of the turn file: one record per line as "ts<sep>delta_heading<sep>
// delta_motion", three decimal numbers, <sep> any single character that
// cannot be part of a number (its value is ignored). Records are returned in
// file order, which must be time order: a sample earlier than the one
// before it is refused (equal times are fine), since the replay applies a
// sample once the log has passed its time and would hold every later sample
// back behind one that is out of order. A heading change of a full turn or
// more within one sample is no turn a walker makes and is refused.

#include "Orvel/fs/BoundedRead.h"
#include "app/reader/LogSpan.h"
#include "app/reader/RecordScanner.h"
#include "app/reader/SensorEntryTurn.h"
#include "app/reader/SensorFileError.h"
#include "app/reader/TimeOrder.h"

#include <optional>
#include <string>

class SensorReaderTurn {
public:
    // No sample turns by a whole circle or more: the detection reports turns
    // sample by sample, some tens of milliseconds apart.
    static constexpr float MAX_SAMPLE_deg = 360.0f;

    Orvel::BoundedInput fp;

    // A file that cannot be opened, or a directory, is fatal.
    explicit SensorReaderTurn(const std::string& path);

    bool hasNext() { return scanner.hasMore(); }

    // From now on a time outside `logSpan`, the span of the sensor log the
    // file belongs to (LogSpan.h), is refused.
    void limitTo(const LogSpan& logSpan) { span = logSpan; }

    // The next turn sample; a malformed number, a record cut off by the end
    // of the file or a time earlier than the previous sample's throws
    // SensorFileError.
    SensorEntryTurn getNext();

private:
    RecordScanner scanner;
    std::optional<LogSpan> span;
    TimeOrder<float> order{"time", "sample", "turn samples"};
};
