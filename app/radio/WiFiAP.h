#pragma once

// A surveyed WiFi access point: its address, a label and the two radio
// parameters of the path-loss model.

#include "app/observation/MACAddress.h"

#include <string>

class WiFiAP {
public:
    const MACAddress mac;

    // The survey stores the room label of the access point here, not a network name.
    const std::string ssid;

    // Received signal strength at 1 m, dBm: the model's reference power.
    const float tx;

    // Path-loss exponent.
    const float pl;

    WiFiAP(const MACAddress& mac, const std::string& ssid, const double tx, const double pl)
        : mac(mac), ssid(ssid), tx(static_cast<float>(tx)), pl(static_cast<float>(pl)) {}
};
