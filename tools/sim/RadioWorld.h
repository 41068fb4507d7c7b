#pragma once

// The "true" radio world of the simulated phone: every access point and
// beacon of the site survey with the radio parameters it really has, a few
// senders the survey does not know, and the physics that turns the distance,
// walls, ceilings and shadowing between a sender and the phone into the mean
// received strength. Deliberately not the filter's path-loss model.

#include "positioning/geo/Point3.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/StoreyWalls.h"
#include "tools/sim/Transmitter.h"

#include <string>
#include <vector>

class MACAddress;
class SurveyTable;

namespace sim {

class RadioWorld {
public:
    // The total loss through walls saturates here: past a few walls the
    // signal arrives around them rather than through them.
    static constexpr double MAX_WALL_LOSS_dB = 25.0;
    static constexpr int FOREIGN_APS = 6;
    static constexpr int FOREIGN_BEACONS = 2;

    std::vector<Transmitter> aps;
    std::vector<Transmitter> beacons;

    // The senders of `survey` plus a few unknown ones, spread over the plan
    // area width_cm × depth_cm of the building.
    RadioWorld(StoreyWalls walls, const SurveyTable& survey, float width_cm, float depth_cm,
               const SimConfig& cfg, SimRandom rng);

    const StoreyWalls& getWalls() const { return walls; }

    // Mean received strength of `t` at the phone's position, dBm: everything
    // but the fading of the single measurement.
    double meanRssi(const Transmitter& t, const Point3& phone) const;

    // "aa:bb:cc:dd:ee:ff", first octet first; phones write WiFi addresses in
    // lower case and beacon addresses in upper case.
    static std::string macText(const MACAddress& mac, bool upper);

private:
    StoreyWalls walls;
    double wallLoss_dB;

    Transmitter foreign(SimRandom& rng, float width_cm, float depth_cm, bool upper) const;
};

} // namespace sim
