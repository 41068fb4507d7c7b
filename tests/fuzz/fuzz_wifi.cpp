// The WiFi payload parser on arbitrary bytes: it returns complete entries or
// throws SensorFileError, and nothing else.

#include "app/radio/WiFiSensorReader.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SensorEntry se = fuzzEntry(data, size, 8);
    try {
        const WiFiObservation obs = WiFiSensorReader::readWifi(se);
        for (const WiFiObservationEntry& e : obs.entries) {
            fuzzCheck(e.mac.size() == 17, "an address has 17 characters");
            fuzzCheck(e.ts == se.ts, "entries carry the line's timestamp");
        }
        // every group takes at least 17 + 1 + 4 + 1 + 1 characters
        fuzzCheck(obs.entries.size() * 24 <= size, "no entry without its text");
    } catch (const SensorFileError&) {
    }
    return 0;
}
