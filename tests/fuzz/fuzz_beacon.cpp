// The beacon payload parser on arbitrary bytes: it returns a surveyed
// sighting or the empty entry, or throws SensorFileError, and nothing else.

#include "app/radio/BeaconSensorReader.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzSite.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzUseBundledSite();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SensorEntry se = fuzzEntry(data, size, 9);
    try {
        const BeaconObservationEntry e = BeaconSensorReader::getBeacon(se);
        if (e.mac.empty()) {
            fuzzCheck(e.ts == 0 && e.rssi == 0, "the empty entry is all zero");
        } else {
            fuzzCheck(e.mac.size() == 17, "an address has 17 characters");
            fuzzCheck(settings.getBeacon(MACAddress(e.mac)) != nullptr, "only surveyed beacons are returned");
        }
    } catch (const SensorFileError&) {
    }
    return 0;
}
