#pragma once

// The three readers of a recording and the ground-truth way of the waypoint
// sequence walked in it, opened together: deriving the way reads the log
// once and rewinds it, and the step and turn files are then limited to the
// log's span.

#include "app/truth/GroundTruthWay.h"
#include "positioning/geo/Point3.h"

#include <memory>
#include <unordered_map>
#include <vector>

class SensorReader;
class SensorReaderStep;
class SensorReaderTurn;
struct RecordingFiles;

struct RecordingReaders {
    std::unique_ptr<SensorReader> log;
    std::unique_ptr<SensorReaderTurn> turns;
    std::unique_ptr<SensorReaderStep> steps;
    GroundTruthWay gtw;

    // File paths are relative to the working directory. Step and turn times
    // outside the log's span are refused when the replay reads them.
    static RecordingReaders open(const RecordingFiles& files,
                                 const std::unordered_map<int, Point3>& waypoints,
                                 const std::vector<int>& ids);

    RecordingReaders();
    RecordingReaders(RecordingReaders&&) noexcept;
    ~RecordingReaders();
};
