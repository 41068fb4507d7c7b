#pragma once

// One sighting of a radio beacon. The default entry (ts 0, empty mac, rssi 0)
// also stands for a sighting that is not to be used.

#include <cstdint>
#include <string>
#include <utility>

struct BeaconObservationEntry {
    // Timestamp of the sighting's log line, ms.
    uint64_t ts = 0;

    // The 17-character beacon address as read.
    std::string mac;

    // Received signal strength, dBm.
    int rssi = 0;

    BeaconObservationEntry() = default;
    BeaconObservationEntry(const uint64_t ts, std::string mac, const int rssi)
        : ts(ts), mac(std::move(mac)), rssi(rssi) {}
};
