#pragma once

// The line loop of the small CSV files of calibration (truth.csv, the survey):
// a trailing '\r' is dropped, blank lines are skipped and so, where the
// format allows them, are '#' comment lines; the first remaining line must be
// the header, every later one is handed on with its line number.

#include "app/reader/RecordingFile.h"
#include "app/reader/SensorFileError.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace calibration {

// `what` names the file in messages, e.g. "truth.csv"; throws SensorFileError.
template <typename OnRow>
void readCsvRows(const std::string& path, const std::string& what, const std::string& header,
                 const bool comments, OnRow&& onRow) {
    std::ifstream in;
    RecordingFile::open(in, path, "a " + what + " file");
    std::string text;
    uint64_t lineNr = 0;
    bool seenHeader = false;
    while (std::getline(in, text)) {
        ++lineNr;
        std::string_view line = text;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || (comments && line.front() == '#')) continue;
        if (seenHeader) {
            onRow(lineNr, line);
        } else if (line == header) {
            seenHeader = true;
        } else {
            throw SensorFileError::at(path, lineNr, what + " header",
                                      "expected the header line \"" + header + "\"", line);
        }
    }
    if (in.bad()) throw SensorFileError(path + ": cannot read the file to its end");
    if (!seenHeader)
        throw SensorFileError::at(path, lineNr + 1, what + " header",
                                  "expected the header line \"" + header + "\"", "");
}

} // namespace calibration
