#pragma once

// One radio sender in the phone's world, a WiFi access point or a beacon,
// with the parameters it really has. These differ from the site survey: the
// survey's reference power and path-loss exponent are estimates, the real
// sender is a little stronger or weaker and its signal falls off at its own
// rate. Some senders are not in the survey at all.

#include "positioning/geo/Point3.h"
#include "tools/sim/SmoothRandomField.h"

#include <string>

namespace sim {

struct Transmitter {
    // hardware address as the phone writes it
    std::string mac;
    Point3 pos;
    // received strength at 1 m, dBm
    double tx_dBm = 0;
    double exponent = 2.0;
    // loss through one ceiling
    double storeyLoss_dB = 0;
    // channel frequency (WiFi only)
    int freq_MHz = 0;
    SmoothRandomField shadow;
    bool surveyed = false;
};

} // namespace sim
