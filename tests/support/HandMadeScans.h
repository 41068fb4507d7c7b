#pragma once

// WiFi scans and fingerprints written out by hand, for the tests of the
// models that match one against the other.

#include "app/observation/WiFiObservation.h"
#include "app/site/Fingerprint.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace handmade {

// One scan at `ts` of the access points `heard` (address, RSSI) on 2437 MHz.
inline WiFiObservation scan(const uint64_t ts, const std::vector<std::pair<std::string, int>>& heard) {
    WiFiObservation obs;
    for (const auto& [mac, rssi] : heard) obs.entries.emplace_back(ts, mac, 2437, rssi);
    return obs;
}

// The fingerprint of scan `s` recorded at the position (cm).
inline Fingerprint at(const float x_cm, const float y_cm, const float z_cm, const WiFiObservation& s) {
    return Fingerprint{x_cm, y_cm, z_cm, readingsOf(s)};
}

} // namespace handmade
