#pragma once

// A recorded ground truth, "truth.csv": the walker's true position over time,
// as the walk simulator writes it beside every recording it makes. One header
// line "time_ms,x_cm,y_cm,z_cm", then one row per moment: the log time in
// whole milliseconds and the position in cm, times increasing. Between rows
// the position is interpolated linearly, before the first and after the last
// row it is that row's position. An update is scored at its own time: the
// file says where the walker was at that very moment.

#include "Orvel/fs/BoundedRead.h"
#include "app/reader/NumberText.h"
#include "app/reader/RecordingFiles.h"
#include "app/reader/SensorFileError.h"
#include "app/truth/TimedPath.h"
#include "app/truth/Truth.h"
#include "positioning/Exception.h"
#include "positioning/geo/Point3.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class TruthFile : public Truth {
public:
    static constexpr const char* FILE_NAME = RecordingFiles::TRUTH_FILE;
    static constexpr const char* HEADER = "time_ms,x_cm,y_cm,z_cm";
    // 2^53: times are held as doubles, which tell later whole milliseconds apart only up to here.
    static constexpr uint64_t MAX_TIME_ms = uint64_t{1} << 53;

    // Reads `file`; throws Exception naming the file, the line and what was
    // expected for anything else than the format above.
    static TruthFile read(const std::string& file) {
        std::error_code ec;
        if (std::filesystem::is_directory(file, ec))
            throw Exception("the truth file '" + file + "' is a directory, expected a file '" + HEADER + "'");
        Orvel::BoundedInput in(file, "truth file");
        if (!in.open(file))
            throw Exception("cannot open the truth file '" + file + "' for reading: " + std::strerror(errno));

        TruthFile truth;
        std::string line;
        uint64_t lineNo = 0;
        uint64_t previousLine = 0;
        uint64_t previous_ms = 0;
        while (in.getLine(line)) {
            ++lineNo;
            const std::string place = file + ":" + std::to_string(lineNo) + ": ";
            if (lineNo == 1) {
                if (line != HEADER) {
                    throw Exception(place + "expected the header line '" + std::string(HEADER) +
                                    "', found '" + SensorFileError::quote(line) + "'");
                }
                continue;
            }
            if (line.empty()) continue;
            uint64_t t_ms = 0;
            float xyz[3] = {0, 0, 0};
            const std::vector<std::string_view> fields = split(line);
            bool ok = fields.size() == 4 && NumberText::toUInt64(fields[0], t_ms);
            for (size_t k = 1; ok && k < 4; ++k) ok = NumberText::toFloat(fields[k], xyz[k - 1]);
            if (!ok) {
                throw Exception(place +
                                "expected a row 'time_ms,x_cm,y_cm,z_cm' of whole milliseconds and three "
                                "numbers of centimetres, found '" +
                                SensorFileError::quote(line) + "'");
            }
            if (t_ms > MAX_TIME_ms) {
                throw Exception(place + "time " + std::to_string(t_ms) + " ms is beyond " +
                                std::to_string(MAX_TIME_ms) +
                                " ms; expected a log time that the truth holds exactly");
            }
            if (previousLine > 0) {
                const std::string fault = orderFault(t_ms, previous_ms, previousLine);
                if (!fault.empty()) throw Exception(place + fault);
            }
            previousLine = lineNo;
            previous_ms = t_ms;
            truth.path.add(static_cast<double>(t_ms), Point3(xyz[0], xyz[1], xyz[2]));
        }
        if (lineNo == 0)
            throw Exception(file + ": the truth file is empty; expected the header line '" + HEADER + "'");
        if (truth.path.empty())
            throw Exception(
                file +
                ": the truth file holds no row; expected rows 'time_ms,x_cm,y_cm,z_cm' after the header");
        truth.file = file;
        return truth;
    }

    // The condition a row of time `t_ms` breaks after a row of
    // `previous_ms` on line `previousLine`; empty when it follows it.
    static std::string orderFault(const uint64_t t_ms, const uint64_t previous_ms,
                                  const uint64_t previousLine) {
        if (t_ms > previous_ms) return "";
        return "time " + std::to_string(t_ms) + " ms does not follow " + std::to_string(previous_ms) +
               " ms of line " + std::to_string(previousLine) + "; expected increasing times";
    }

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
    void requireOverlap(const uint64_t first_ms, const uint64_t last_ms) const {
        if (path.lastTime_ms() < static_cast<double>(first_ms) ||
            path.firstTime_ms() > static_cast<double>(last_ms)) {
            throw Exception(file + ": the truth file covers " + time(path.firstTime_ms()) + " to " +
                            time(path.lastTime_ms()) + " ms, the markers of the log " +
                            std::to_string(first_ms) + " to " + std::to_string(last_ms) +
                            " ms; expected the truth of the replayed recording");
        }
    }

private:
    TimedPath path;
    std::string file;

    static std::vector<std::string_view> split(const std::string_view line) {
        std::vector<std::string_view> fields;
        size_t start = 0;
        while (true) {
            const size_t comma = line.find(',', start);
            fields.push_back(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        return fields;
    }

    static std::string time(const double t_ms) { return std::to_string(static_cast<uint64_t>(t_ms)); }
};
