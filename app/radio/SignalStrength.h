#pragma once

// The received signal strengths a recording may hold. Phones report WiFi and
// beacon RSSIs from about -127 dBm (the weakest a receiver resolves) up to
// some -20 dBm next to a transmitter; a value above 0 dBm would mean more
// power at the phone than the transmitter sends, and one far below -127 is
// no reading either. Both are refused: the radio models score such a value
// as next to impossible everywhere, which can zero every particle's weight.

#include <string>

namespace SignalStrength {

constexpr int MIN_dBm = -150;
constexpr int MAX_dBm = 0;

inline bool isPlausible(const int rssi_dBm) {
    return rssi_dBm >= MIN_dBm && rssi_dBm <= MAX_dBm;
}

// The accepted range for messages.
inline std::string range() {
    return "from " + std::to_string(MIN_dBm) + " to " + std::to_string(MAX_dBm) + " dBm";
}

} // namespace SignalStrength
