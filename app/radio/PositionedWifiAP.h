#pragma once

// A surveyed access point together with where it hangs: x, y on the floor plan
// and z above the ground floor, all in centimetres.

#include "app/radio/WiFiAP.h"
#include "positioning/geo/Point3.h"

#include <string>

class PositionedWifiAP : public WiFiAP, public Point3 {
public:
    PositionedWifiAP(const MACAddress& mac, const std::string& ssid, const float tx, const float pl,
                     const float x_cm, const float y_cm, const float z_cm)
        : WiFiAP(mac, ssid, tx, pl), Point3(x_cm, y_cm, z_cm) {}
};
