#pragma once

// The log-distance path-loss model of the WiFi and beacon models: the RSSI
// (dBm) expected `distance_m` metres from a transmitter that is received with
// `txPower` dBm at 1 m, for the path-loss exponent `pathLoss`. Within 1 m the
// reference power itself.

#include <cmath>

namespace PathLoss {

inline double distanceToRssi(const double txPower, const double distance_m, const double pathLoss) {
    if (distance_m <= 1.0) return txPower;
    return txPower - (pathLoss * 10) * std::log10(distance_m);
}

} // namespace PathLoss
