#pragma once

// A surveyed radio beacon: its position in centimetres, its address and the
// two radio parameters of the path-loss model (dBm at 1 m, path-loss exponent).

#include "app/observation/MACAddress.h"
#include "positioning/geo/Point3.h"

class PositionedBeacon : public Point3 {
public:
    MACAddress mac;
    float tx;
    float pl;

    PositionedBeacon(const MACAddress& mac, const float tx, const float pl, const float x_cm,
                     const float y_cm, const float z_cm)
        : Point3(x_cm, y_cm, z_cm), mac(mac), tx(tx), pl(pl) {}
};
