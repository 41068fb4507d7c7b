/*
 * Draws the parameters of the senders once, in the constructor; meanRssi() then works from them
 * without drawing again, and leaves the scatter of single readings to its callers. Surveyed
 * senders come first in aps and beacons, the made-up ones from foreign() after them. The
 * constructor's draws follow a fixed order, so adding, removing or moving one shifts the values
 * that later draws receive.
 */
#include "tools/sim/RadioWorld.h"

#include "app/observation/MACAddress.h"
#include "app/radio/SurveyTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace sim {

// The parameter walls has been moved from before the body runs, and it hides the member of the
// same name there. foreign(), being a method of its own, reads the filled member.
RadioWorld::RadioWorld(StoreyWalls walls, const SurveyTable& survey, const float width_cm,
                       const float depth_cm, const SimConfig& cfg, SimRandom rng)
    : walls(std::move(walls)), wallLoss_dB(cfg.wallLoss_dB) {
    static constexpr int WIFI_CHANNELS_MHz[] = {2412, 2437, 2462, 5180, 5220, 5260, 5300};

    // Sorted by address: the survey's map has no order of its own.
    std::vector<const PositionedWifiAP*> surveyedAps;
    for (const auto& [mac, ap] : survey.aps) surveyedAps.push_back(ap.get());
    // The position in this order decides which draws a sender gets, so sorting lets the same seed
    // and survey give the same world.
    std::sort(surveyedAps.begin(), surveyedAps.end(),
              [](const auto* a, const auto* b) { return a->mac.asLong() < b->mac.asLong(); });
    for (const PositionedWifiAP* ap : surveyedAps) {
        Transmitter t;
        t.mac = macText(ap->mac, false);
        t.pos = Point3(ap->x, ap->y, ap->z);
        t.tx_dBm = ap->tx + rng.normal(0.0, 3.0);
        t.exponent = rng.uniform(2.5, 3.2);
        t.storeyLoss_dB = rng.uniform(10.0, 15.0);
        // Surveyed access points draw from the first three channels, all in the 2.4 GHz band; the
        // foreign ones below draw from the whole table.
        t.freq_MHz = WIFI_CHANNELS_MHz[rng.uniformInt(0, 2)];
        t.shadow = SmoothRandomField(cfg.wifiShadowing_dB * rng.uniform(0.8, 1.2), rng);
        t.surveyed = true;
        aps.push_back(t);
    }
    for (int i = 0; i < FOREIGN_APS; ++i) {
        Transmitter t = foreign(rng, width_cm, depth_cm, false);
        t.tx_dBm = rng.uniform(-50.0, -40.0);
        t.exponent = rng.uniform(2.5, 3.2);
        t.storeyLoss_dB = rng.uniform(10.0, 15.0);
        t.freq_MHz = WIFI_CHANNELS_MHz[rng.uniformInt(0, 6)];
        t.shadow = SmoothRandomField(cfg.wifiShadowing_dB, rng);
        aps.push_back(t);
    }

    std::vector<const PositionedBeacon*> surveyedBeacons;
    for (const auto& [mac, b] : survey.beacons) surveyedBeacons.push_back(b.get());
    std::sort(surveyedBeacons.begin(), surveyedBeacons.end(),
              [](const auto* a, const auto* b) { return a->mac.asLong() < b->mac.asLong(); });
    for (const PositionedBeacon* b : surveyedBeacons) {
        Transmitter t;
        t.mac = macText(b->mac, true);
        t.pos = Point3(b->x, b->y, b->z);
        t.tx_dBm = b->tx + rng.normal(0.0, 2.0);
        t.exponent = rng.uniform(1.6, 2.2);
        t.storeyLoss_dB = rng.uniform(8.0, 12.0);
        t.surveyed = true;
        beacons.push_back(t);
    }
    for (int i = 0; i < FOREIGN_BEACONS; ++i) {
        Transmitter t = foreign(rng, width_cm, depth_cm, true);
        t.tx_dBm = rng.uniform(-84.0, -76.0);
        t.exponent = rng.uniform(1.6, 2.2);
        t.storeyLoss_dB = rng.uniform(8.0, 12.0);
        beacons.push_back(t);
    }
}

double RadioWorld::meanRssi(const Transmitter& t, const Point3& phone) const {
    // Distances under 1 m count as 1 m, which keeps the logarithm from turning the path loss into
    // a gain.
    const double dist_m = std::max(1.0, static_cast<double>(t.pos.getDistance(phone)) / 100.0);
    const double nWalls = walls.wallsCrossed(t.pos, phone);
    // Close to wallLoss_dB for the first wall, then levelling off: at 5 dB a wall, one wall costs
    // 4.5 dB and ten cost 21.6 dB instead of 50.
    const double wallLoss = MAX_WALL_LOSS_dB * (1.0 - std::exp(-nWalls * wallLoss_dB / MAX_WALL_LOSS_dB));
    const double level = walls.levelAt(phone.z);
    const double storeyLoss = t.storeyLoss_dB * std::abs(walls.levelAt(t.pos.z) - level);
    return t.tx_dBm - 10.0 * t.exponent * std::log10(dist_m) - wallLoss - storeyLoss +
           t.shadow.at(phone, level);
}

std::string RadioWorld::macText(const MACAddress& mac, const bool upper) {
    std::string res;
    char buf[4];
    for (int i = 0; i < 6; ++i) {
        // The lowest byte of asLong() is the first octet: 0x665544332211 becomes
        // 11:22:33:44:55:66.
        std::snprintf(buf, sizeof(buf), upper ? "%02X" : "%02x",
                      static_cast<unsigned>((mac.asLong() >> (8 * i)) & 0xFF));
        if (i > 0) res += ':';
        res += buf;
    }
    return res;
}

// Fills in the address and the place only; the caller sets the strength, the exponent and the
// storey loss. rng comes by reference so that the draws made here move the caller's stream on;
// with a copy, the next call could repeat the same sender.
Transmitter RadioWorld::foreign(SimRandom& rng, const float width_cm, const float depth_cm,
                                const bool upper) const {
    // manufacturer prefixes of ordinary routers and tags
    static constexpr unsigned OUIS[] = {0xF4EC38, 0x001A1E, 0xC8D719, 0x24A43C, 0xE0469A, 0x7CB733};
    const unsigned oui = OUIS[rng.uniformInt(0, 5)];
    const uint64_t low = rng.bits() & 0xFFFFFF;
    char buf[32];
    std::snprintf(buf, sizeof(buf), upper ? "%02X:%02X:%02X:%02X:%02X:%02X" : "%02x:%02x:%02x:%02x:%02x:%02x",
                  (oui >> 16) & 0xFF, (oui >> 8) & 0xFF, oui & 0xFF,
                  static_cast<unsigned>((low >> 16) & 0xFF), static_cast<unsigned>((low >> 8) & 0xFF),
                  static_cast<unsigned>(low & 0xFF));
    Transmitter t;
    t.mac = buf;
    // on a storey, like the surveyed senders
    const size_t storey = static_cast<size_t>(rng.uniformInt(0, static_cast<int>(walls.numStoreys()) - 1));
    t.pos = Point3(static_cast<float>(rng.uniform(0.0, width_cm)),
                   static_cast<float>(rng.uniform(0.0, depth_cm)), walls.storeyHeight(storey));
    return t;
}

} // namespace sim
