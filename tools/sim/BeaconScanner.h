#pragma once

// Sightings of the radio beacons: every beacon advertises at its own rate of
// 1 to 5 Hz and each advertisement the phone hears becomes one log line with
// the received strength, which scatters by several dB from one sighting to
// the next. Beyond the sensitivity of the receiver nothing is logged.

#include "tools/sim/RadioWorld.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/WalkTrajectory.h"

#include <vector>

namespace sim {

class BeaconScanner {
public:
    static constexpr double FLOOR_dBm = -100.0;

    static void generate(const WalkTrajectory& traj, const RadioWorld& world, const SimConfig& cfg,
                         SimRandom rng, std::vector<LogRecord>& out);
};

} // namespace sim
