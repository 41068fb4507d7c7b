// The orientation payload parser on arbitrary bytes: three values or a
// SensorFileError, and nothing else.

#include "app/radio/OrientationSensorReader.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        OrientationSensorReader::read(fuzzEntry(data, size, 6));
    } catch (const SensorFileError&) {
    }
    return 0;
}
