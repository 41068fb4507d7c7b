#pragma once

// A recorded ground truth, "truth.csv": the walker's true position over time,
// as the walk simulator writes it beside every recording it makes. One header
// line "time_ms,x_cm,y_cm,z_cm", then one row per moment: the log time in
// whole milliseconds and the position in cm, times increasing. Between rows
// the position is interpolated linearly, before the first and after the last
// row it is that row's position. An update is scored at its own time: the
// file says where the walker was at that very moment.

#include "app/reader/RecordingFiles.h"
#include "app/truth/TimedPath.h"
#include "app/truth/Truth.h"
#include "positioning/geo/Point3.h"

#include <cstdint>
#include <string>

class TruthFile : public Truth {
public:
    static constexpr const char* FILE_NAME = RecordingFiles::TRUTH_FILE;
    static constexpr const char* HEADER = "time_ms,x_cm,y_cm,z_cm";
    // 2^53: times are held as doubles, which tell later whole milliseconds apart only up to here.
    static constexpr uint64_t MAX_TIME_ms = uint64_t{1} << 53;

    // Reads `file`; throws Exception naming the file, the line and what was
    // expected for anything else than the format above.
    static TruthFile read(const std::string& file);

    // The condition a row of time `t_ms` breaks after a row of
    // `previous_ms` on line `previousLine`; empty when it follows it.
    static std::string orderFault(const uint64_t t_ms, const uint64_t previous_ms,
                                  const uint64_t previousLine);

    double scoredTime_ms(const uint64_t updateTs) const override { return static_cast<double>(updateTs); }

    Point3 at(const double t_ms) const override { return path.at(t_ms); }

    const TimedPath& getPath() const { return path; }

    // Whether the file knows where the walker was at t_ms: from its first
    // row's time to its last's. Outside, at() holds the first or last
    // position, which only the scoring of an estimate may rely on.
    bool covers(const double t_ms) const { return t_ms >= path.firstTime_ms() && t_ms <= path.lastTime_ms(); }

    // A file knows nothing of the walker before its first and after its last
    // row: an imported walk's reference points begin a minute into its log.
    bool knows(const double t_ms) const override { return covers(t_ms); }

    // Throws Exception when the file's times and the markers' times
    // [first_ms, last_ms] do not overlap at all: the file is another walk's.
    void requireOverlap(const uint64_t first_ms, const uint64_t last_ms) const;

private:
    TimedPath path;
    std::string file;
};
