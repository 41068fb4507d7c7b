// The barometer reader on arbitrary bytes, split at line breaks into the
// payloads of barometer lines 500 ms apart, so that both the skipped start and
// the median windows are reached.

#include "app/baro/BarometerSensorReader.h"
#include "tests/fuzz/FuzzInput.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    BarometerSensorReader reader;
    uint64_t ts = 1000;
    size_t start = 0;
    try {
        while (start <= all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string_view::npos) end = all.size();
            const std::string_view payload = all.substr(start, end - start);
            SensorEntry se = fuzzEntry(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), 5);
            se.ts = ts;
            const auto obs = reader.readBarometer(se);
            fuzzCheck((obs != nullptr) == (ts - 1000 >= 3000), "observations only after the first 3 s");
            ts += 500;
            start = end + 1;
        }
    } catch (const SensorFileError&) {
    }
    return 0;
}
