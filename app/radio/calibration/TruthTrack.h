#pragma once

// The true trajectory of a recording, `truth.csv`: the header line
// "time_ms,x_cm,y_cm,z_cm", then one position per line, times in
// milliseconds on the sensor log's clock (the log's own timestamps) and
// rising strictly, positions in cm on the floor plan. Between two rows the
// walker moved in a straight line at constant speed; before the first row and
// after the last nothing is known. Blank lines and a trailing '\r' are
// allowed; anything else that is not a row is an error naming file:line.

#include "app/radio/calibration/CsvLines.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorFileError.h"
#include "positioning/geo/Point3.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TruthTrack {
public:
    static constexpr const char* HEADER = "time_ms,x_cm,y_cm,z_cm";

    struct Row {
        uint64_t time_ms = 0;
        double x_cm = 0, y_cm = 0, z_cm = 0;
    };

    std::string file;
    std::vector<Row> rows;

    // Throws SensorFileError naming the file and line of the first fault.
    static TruthTrack read(const std::string& path) {
        TruthTrack track;
        track.file = path;
        calibration::readCsvRows(path, "truth.csv", HEADER, false,
                                 [&](const uint64_t lineNr, const std::string_view line) {
                                     track.rows.push_back(parseRow(path, lineNr, line, track.rows));
                                 });
        if (track.rows.empty())
            throw SensorFileError(path + ": no position row after the header; expected at least one");
        return track;
    }

    // The position at `t_ms`, linearly interpolated; none outside the track.
    std::optional<Point3> at(const uint64_t t_ms) const {
        if (rows.empty() || t_ms < rows.front().time_ms || t_ms > rows.back().time_ms) return std::nullopt;
        const auto next = std::lower_bound(rows.begin(), rows.end(), t_ms,
                                           [](const Row& r, const uint64_t t) { return r.time_ms < t; });
        if (next->time_ms == t_ms) return point(*next, *next, 0.0);
        const Row& prev = *(next - 1);
        const double f =
            static_cast<double>(t_ms - prev.time_ms) / static_cast<double>(next->time_ms - prev.time_ms);
        return point(prev, *next, f);
    }

private:
    static Point3 point(const Row& a, const Row& b, const double f) {
        return Point3(static_cast<float>(a.x_cm + f * (b.x_cm - a.x_cm)),
                      static_cast<float>(a.y_cm + f * (b.y_cm - a.y_cm)),
                      static_cast<float>(a.z_cm + f * (b.z_cm - a.z_cm)));
    }

    static Row parseRow(const std::string& path, const uint64_t lineNr, const std::string_view line,
                        const std::vector<Row>& before) {
        static constexpr const char* NAMES[] = {"time_ms", "x_cm", "y_cm", "z_cm"};
        std::string_view fields[4];
        std::string_view rest = line;
        for (int i = 0; i < 4; ++i) {
            const size_t comma = rest.find(',');
            if ((comma == std::string_view::npos) != (i == 3))
                throw SensorFileError::at(path, lineNr, "truth row",
                                          "expected 4 comma-separated fields time_ms,x_cm,y_cm,z_cm", line);
            fields[i] = rest.substr(0, comma);
            if (comma != std::string_view::npos) rest.remove_prefix(comma + 1);
        }
        Row row;
        if (!NumberText::toUInt64(fields[0], row.time_ms))
            throw SensorFileError::at(path, lineNr, "truth row",
                                      "expected time_ms as a whole number of milliseconds", fields[0]);
        double* const coords[] = {&row.x_cm, &row.y_cm, &row.z_cm};
        for (int i = 1; i < 4; ++i) {
            float v = 0;
            if (!NumberText::toFloat(fields[i], v))
                throw SensorFileError::at(path, lineNr, "truth row",
                                          std::string("expected ") + NAMES[i] + " as a decimal number",
                                          fields[i]);
            *coords[i - 1] = v;
        }
        if (!before.empty() && row.time_ms <= before.back().time_ms)
            throw SensorFileError::at(path, lineNr, "truth row",
                                      "expected a time later than the previous row's " +
                                          std::to_string(before.back().time_ms) + " ms",
                                      fields[0]);
        return row;
    }
};
