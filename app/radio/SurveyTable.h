#pragma once

// The site survey of the building: every WiFi access point and radio beacon
// with its address, position (cm) and radio parameters, from the loaded site
// (SurveyFile) and complete when the constructor returns. Access points and
// beacons live in separate maps: an address of one kind is never found as the
// other.

#include "app/observation/MACAddress.h"
#include "app/radio/PositionedBeacon.h"
#include "app/radio/PositionedWifiAP.h"
#include "app/site/Site.h"

#include <memory>
#include <string>
#include <unordered_map>

class SurveyTable {
public:
    // The table owns its records; they live as long as the table.
    std::unordered_map<MACAddress, std::unique_ptr<PositionedWifiAP>> aps{10};
    std::unordered_map<MACAddress, std::unique_ptr<PositionedBeacon>> beacons{10};

    // The survey of the loaded site, in the order of its rows; kept for the
    // defined evaluation, which reads the loaded site.
    SurveyTable() : SurveyTable(Site::current()) {}

    explicit SurveyTable(const Site& site) {
        for (const SurveyRecord& r : site.survey) {
            if (r.kind == SurveyRecord::Kind::Wifi) {
                addAP(r.address, r.label, r.x_cm, r.y_cm, r.z_cm, r.tx_dBm, r.pathLossExponent);
            } else {
                addBeacon(r.address, r.tx_dBm, r.pathLossExponent, r.x_cm, r.y_cm, r.z_cm);
            }
        }
    }

    SurveyTable(const SurveyTable&) = delete;
    SurveyTable& operator=(const SurveyTable&) = delete;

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
