#pragma once

// One access point heard in one WiFi scan. All entries of a scan share the
// timestamp of the sensor-log line that carried it.

#include <cstdint>
#include <string>
#include <utility>

struct WiFiObservationEntry {
    // Timestamp of the scan's log line, ms.
    uint64_t ts = 0;

    // The 17-character address text as read; parsed only when looked up.
    std::string mac;

    // Channel frequency as read.
    int freq = 0;

    // Received signal strength, dBm.
    int rssi = 0;

    WiFiObservationEntry() = default;
    WiFiObservationEntry(const uint64_t ts, std::string mac, const int freq, const int rssi)
        : ts(ts), mac(std::move(mac)), freq(freq), rssi(rssi) {}
};
