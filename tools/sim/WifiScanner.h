#pragma once

// The phone's WiFi scans: one every 1 to 3 s, listing the access points it
// hears with the channel and the received strength. The strength is the radio
// world's mean plus the fading of the moment and the walker's body in the way;
// weak signals near the sensitivity floor are heard only sometimes, and an
// access point or a whole scan is missing now and then.

#include "tools/sim/RadioWorld.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/WalkTrajectory.h"

#include <vector>

namespace sim {

class WifiScanner {
public:
    static constexpr double FLOOR_dBm = -95.0;

    static void generate(const WalkTrajectory& traj, const RadioWorld& world, const SimConfig& cfg,
                         SimRandom rng, std::vector<LogRecord>& out);

    // Up to 3 dB when the walker's body stands between phone and access point.
    static double bodyLoss_dB(const Transmitter& ap, const WalkSample& s);
};

} // namespace sim
