/*
 * Opens a recording's log, turn and step files and derives the ground-truth way from the log, then
 * applies the log's span to the other two readers.
 */
#include "app/run/RecordingReaders.h"

#include "app/reader/LogSpan.h"
#include "app/reader/RecordingFiles.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"

#include <optional>

// Defined here, where the reader types are complete, because the header only declares them and
// unique_ptr needs the full type to delete its object.
RecordingReaders::RecordingReaders() = default;
RecordingReaders::RecordingReaders(RecordingReaders&&) noexcept = default;
RecordingReaders::~RecordingReaders() = default;

RecordingReaders RecordingReaders::open(const RecordingFiles& files,
                                        const std::unordered_map<int, Point3>& waypoints,
                                        const std::vector<int>& ids) {
    RecordingReaders r;
    r.log = std::make_unique<SensorReader>(files.log);
    r.turns = std::make_unique<SensorReaderTurn>(files.turns);
    r.steps = std::make_unique<SensorReaderStep>(files.steps);
    r.gtw = makeGroundTruthWay(*r.log, waypoints, ids);
    // A log without a span leaves the turn and step readers unlimited.
    if (const std::optional<LogSpan>& span = r.log->span()) {
        r.turns->limitTo(*span);
        r.steps->limitTo(*span);
    }
    return r;
}
