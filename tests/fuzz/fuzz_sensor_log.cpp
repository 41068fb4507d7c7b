// The three recording readers on arbitrary file content. The first byte picks
// the reader (sensor log, step file, turn file); the rest is written to a
// temporary file and read to its end. Every record is complete and in time
// order, or the reader throws SensorFileError; it never loops without progress.

#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

bool isSpace(const char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int kind = data[0] % 3;
    FuzzFiles files;
    const std::string path =
        files.write("records.txt", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    // a record takes at least one character of the file
    const size_t maxRecords = size;
    size_t records = 0;
    try {
        if (kind == 0) {
            SensorReader sr(path);
            for (int pass = 0; pass < 2; ++pass) {
                records = 0;
                uint64_t previous = 0;
                while (sr.hasNext()) {
                    const SensorEntry se = sr.getNext();
                    fuzzCheck(!se.data.empty(), "a payload is never empty");
                    for (const char c : se.data) fuzzCheck(!isSpace(c), "a payload holds no white space");
                    fuzzCheck(se.ts >= previous, "records come in time order");
                    previous = se.ts;
                    fuzzCheck(++records <= maxRecords, "records make progress");
                }
                sr.rewind();
            }
        } else if (kind == 1) {
            SensorReaderStep srs(path);
            float previous = -std::numeric_limits<float>::max();
            while (srs.hasNext()) {
                const float ts = srs.getNext();
                fuzzCheck(ts >= previous, "steps come in time order");
                previous = ts;
                fuzzCheck(++records <= maxRecords, "records make progress");
            }
        } else {
            SensorReaderTurn srt(path);
            float previous = -std::numeric_limits<float>::max();
            while (srt.hasNext()) {
                const float ts = srt.getNext().ts;
                fuzzCheck(ts >= previous, "turn samples come in time order");
                previous = ts;
                fuzzCheck(++records <= maxRecords, "records make progress");
            }
        }
    } catch (const SensorFileError&) {
    }
    return 0;
}
