#pragma once

// A fingerprint: one WiFi scan recorded where the phone was known to be. A
// site's fingerprints are learnt from walks with ground truth
// (orvel-calibrate --fingerprints) and scored against by
// FingerprintEvaluation.

#include "app/observation/MACAddress.h"
#include "app/observation/WiFiObservation.h"

#include <cstdint>
#include <vector>

struct FingerprintReading {
    // MACAddress::asLong of the access point
    uint64_t mac = 0;
    float rssi_dBm = 0;
    bool operator==(const FingerprintReading&) const = default;
};

struct Fingerprint {
    // where the scan was taken, on the plan
    float x_cm = 0;
    float y_cm = 0;
    float z_cm = 0;
    // sorted by mac, every access point once
    std::vector<FingerprintReading> readings;
    bool operator==(const Fingerprint&) const = default;
};

// The order of a fingerprint's readings.
inline bool byMac(const FingerprintReading& a, const FingerprintReading& b) {
    return a.mac < b.mac;
}

// The readings of a scan sorted by mac; an access point a scan lists twice
// keeps its strongest reading.
std::vector<FingerprintReading> readingsOf(const WiFiObservation& scan);
