#pragma once

// The site survey of the building: every WiFi access point and radio beacon
// with its address, position (cm) and radio parameters. The table is fixed in
// code and complete when the constructor returns. Access points and beacons
// live in separate maps: an address of one kind is never found as the other.

#include "app/Helper.h"
#include "app/radio/MACAddress.h"
#include "app/radio/PositionedBeacon.h"
#include "app/radio/PositionedWifiAP.h"

#include <memory>
#include <string>
#include <unordered_map>

class Settings {
public:
    // The table owns its records; they live as long as the table.
    std::unordered_map<MACAddress, std::unique_ptr<PositionedWifiAP>> aps{10};
    std::unordered_map<MACAddress, std::unique_ptr<PositionedBeacon>> beacons{10};

    Settings() {
        const double tx = -46.0;
        const double pl = 2.7;
        const double ibPLE = 1.5;
        const double ibTX = -81.0;

        // room labels and addresses exactly as surveyed
        addAP("00:04:96:6b:64:99", "i.3.20", 290, 1300, Helper::getHeight(3), tx, pl);
        addAP("00:04:96:6b:70:c9", "i.3.25", 290, 3930, Helper::getHeight(3), tx, pl);
        addAP("00:04:96:6b:82:79", "i.3.16", 1860, 3400, Helper::getHeight(3), tx, pl);
        addAP("00:04:96:77:ed:f9", "i.3.39", 4700, 4850, Helper::getHeight(3), tx, pl);
        addAP("00:04:96:77:ed:69", "i.3.3", 6460, 3400, Helper::getHeight(3), tx, pl);

        addAP("00:04:96:6c:3a:a9", "I.2.1", 6750, 3350, Helper::getHeight(2), tx, pl);
        addAP("00:04:96:6b:bf:f9", "I.2.9", 3000, 3350, Helper::getHeight(2), tx, pl);
        addAP("00:04:96:77:ec:a9", "I.2.15", 290, 750, Helper::getHeight(2), tx, pl);
        addAP("00:04:96:6b:0c:c9", "I.2.19", 300, 4000, Helper::getHeight(2), tx, pl);
        addAP("00:04:96:6b:db:69", "I.2.34", 4320, 4780, Helper::getHeight(2), tx, pl);

        addAP("00:04:96:6c:cf:19", "I.1.2", 6150, 3420, Helper::getHeight(1), tx, pl);
        addAP("00:04:96:7d:07:79", "I.1.9", 1800, 3300, Helper::getHeight(1), tx, pl);
        addAP("00:04:96:69:48:c9", "I.1.17", 1500, 300, Helper::getHeight(1), tx, pl);
        addAP("00:04:96:77:eb:99", "I.1.21", 500, 1700, Helper::getHeight(1), tx, pl);
        addAP("00:04:96:6b:45:59", "I.1.30", 800, 4800, Helper::getHeight(1), tx, pl);
        addAP("00:04:96:77:ed:89", "I.1.43", 4600, 4800, Helper::getHeight(1), tx, pl);

        addAP("00:04:96:6C:6E:F9", "I.0.27", 530, 4970, Helper::getHeight(0), tx, pl);
        addAP("00:04:96:6C:A5:39", "I.0.17", 1030, 270, Helper::getHeight(0), tx, pl);
        addAP("00:04:96:6C:A4:A9", "I.0.9", 1660, 2780, Helper::getHeight(0), tx, pl);
        addAP("00:04:96:77:EE:69", "I.0.7", 3560, 3380, Helper::getHeight(0), tx, pl);
        addAP("00:04:96:6B:46:09", "I.0.xx", 6860, 3690, Helper::getHeight(0), tx, pl);
        addAP("00:04:96:6C:5E:39", "I.0.36", 4480, 4800, Helper::getHeight(0), tx, pl);

        addBeacon("48:EF:8D:77:66:DF", ibTX, ibPLE, 6984, 4526, Helper::getHeight(2));
        // mounted at a fixed height, not on a storey
        addBeacon("6F:5F:39:0C:51:E4", ibTX, ibPLE, 7829, 3916, 200);
        addBeacon("49:23:D8:7F:E8:D2", ibTX, ibPLE, 6946, 4536, Helper::getHeight(1));
    }

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The access point with this address, or null when the survey has none.
    const PositionedWifiAP* getAP(const MACAddress mac) const {
        const auto it = aps.find(mac);
        return (it == aps.end()) ? nullptr : it->second.get();
    }

    // The beacon with this address, or null when the survey has none.
    const PositionedBeacon* getBeacon(const MACAddress mac) const {
        const auto it = beacons.find(mac);
        return (it == beacons.end()) ? nullptr : it->second.get();
    }

    // `floor` is the height in cm, not a storey number. A record already
    // stored under the same address is replaced.
    void addAP(const std::string& mac, const std::string& room, const double x_cm, const double y_cm,
               const int floor, const double tx, const double pl) {
        const MACAddress m(mac);
        aps[m] = std::make_unique<PositionedWifiAP>(m, room, static_cast<float>(tx), static_cast<float>(pl),
                                                    static_cast<float>(x_cm), static_cast<float>(y_cm),
                                                    static_cast<float>(floor));
    }

    // Radio parameters before the position, unlike addAP; `floor` is the
    // height in cm. A record already stored under the same address is replaced.
    void addBeacon(const std::string& mac, const double tx, const double pl, const double x_cm,
                   const double y_cm, const int floor) {
        const MACAddress m(mac);
        beacons[m] = std::make_unique<PositionedBeacon>(m, static_cast<float>(tx), static_cast<float>(pl),
                                                        static_cast<float>(x_cm), static_cast<float>(y_cm),
                                                        static_cast<float>(floor));
    }
};

// The survey of the beacon reader, built before main starts and only read afterwards.
inline const Settings settings;
