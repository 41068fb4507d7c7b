/*
 * Parses a recorded walk line by line into a timed path and checks that it fits a log's markers.
 * Each row passes the field, range and order checks before it joins the path, so a returned truth
 * has at least one row and strictly increasing times. The overlap check relies on both.
 */
#include "app/truth/TruthFile.h"

#include "Orvel/fs/BoundedRead.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorFileError.h"
#include "positioning/Exception.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// The views point into the line's own text and are valid only until it changes. Empty fields are
// kept: "5,1," gives "5", "1" and "", and an empty line gives one empty field.
std::vector<std::string_view> split(const std::string_view line) {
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

// Exact for a time from read(), which is a whole number no greater than MAX_TIME_ms; a fraction
// would be cut off.
std::string wholeMs(const double t_ms) {
    return std::to_string(static_cast<uint64_t>(t_ms));
}

} // namespace

TruthFile TruthFile::read(const std::string& file) {
    std::error_code ec;
    // A missing file is no directory either, so it passes here and is reported by the failed open
    // below.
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
        // Counted before anything is skipped, so that the line number in a message matches the
        // file even after empty lines.
        ++lineNo;
        const std::string place = file + ":" + std::to_string(lineNo) + ": ";
        if (lineNo == 1) {
            if (line != HEADER) {
                throw Exception(place + "expected the header line '" + std::string(HEADER) + "', found '" +
                                SensorFileError::quote(line) + "'");
            }
            continue;
        }
        if (line.empty()) continue;
        uint64_t t_ms = 0;
        float xyz[3] = {0, 0, 0};
        const std::vector<std::string_view> fields = split(line);
        // The field count is tested first, so a short row never reaches an index past its end,
        // here or in the loop, which stops at the first bad number.
        bool ok = fields.size() == 4 && NumberText::toUInt64(fields[0], t_ms);
        for (size_t k = 1; ok && k < 4; ++k) ok = NumberText::toFloat(fields[k], xyz[k - 1]);
        if (!ok) {
            throw Exception(place +
                            "expected a row 'time_ms,x_cm,y_cm,z_cm' of whole milliseconds and three "
                            "numbers of centimetres, found '" +
                            SensorFileError::quote(line) + "'");
        }
        // Tested before the conversion to double: 9007199254740993 would be rounded to
        // 9007199254740992 and the two times would become one.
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
            file + ": the truth file holds no row; expected rows 'time_ms,x_cm,y_cm,z_cm' after the header");
    truth.file = file;
    return truth;
}

std::string TruthFile::orderFault(const uint64_t t_ms, const uint64_t previous_ms,
                                  const uint64_t previousLine) {
    if (t_ms > previous_ms) return "";
    return "time " + std::to_string(t_ms) + " ms does not follow " + std::to_string(previous_ms) +
           " ms of line " + std::to_string(previousLine) + "; expected increasing times";
}

void TruthFile::requireOverlap(const uint64_t first_ms, const uint64_t last_ms) const {
    // Both ends count: a file that ends at 5000 ms passes for markers that start at 5000 ms, one
    // that ends at 4999 ms does not.
    if (path.lastTime_ms() < static_cast<double>(first_ms) ||
        path.firstTime_ms() > static_cast<double>(last_ms)) {
        throw Exception(file + ": the truth file covers " + wholeMs(path.firstTime_ms()) + " to " +
                        wholeMs(path.lastTime_ms()) + " ms, the markers of the log " +
                        std::to_string(first_ms) + " to " + std::to_string(last_ms) +
                        " ms; expected the truth of the replayed recording");
    }
}
