#pragma once

// Writes a recording as the three files the evaluation reads: the sensor log
// ("ts;type;payload" per line, ts in epoch milliseconds), the step file (one
// time per line) and the turn file ("ts;heading change;motion change" per
// line), step and turn times in milliseconds from the first log record; and
// the walker's true path beside them, "truth.csv": a header line
// "time_ms,x_cm,y_cm,z_cm", then the position every 100 ms and at the walk's
// end, times in epoch milliseconds like the log's. At walking speed 100 ms
// are 15 cm, so that straight lines between the rows stay within a
// centimetre of the path, and a walk of ten minutes takes about 200 kB.

#include "tools/sim/SimRecording.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct RecordingFileNames {
    // empty: named after the first timestamp, "<ts>.csv"
    std::string log;
    std::string steps = "Steps2.txt";
    std::string turns = "Turns.txt";
    std::string truth = "truth.csv";
};

class RecordingFiles {
public:
    // Of the trajectory's samples every 10 ms, one in ten goes to truth.csv.
    static constexpr size_t TRUTH_EVERY_NTH_SAMPLE = 10;

    // The paths of the three written files.
    struct Written {
        std::string log, steps, turns, truth;
    };

    // Creates `dir` if needed and makes sure a file can be created in it;
    // throws SimError otherwise.
    static void prepareFolder(const std::string& dir);

    // Creates `dir` if needed; throws SimError naming the path that cannot be written.
    static Written write(const Recording& rec, const std::string& dir, const RecordingFileNames& names);

    // Writes `text` to `path`, replacing what it held; throws SimError naming the path.
    // Whole or not at all: a full disk leaves the file as it was.
    static void save(const std::string& path, const std::string& text);
};

} // namespace sim
