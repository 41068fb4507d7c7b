#pragma once

// The offline step detection run over the phone's accelerometer: it reports
// each real step a little after the foot strikes, misses a few of them, now
// and then counts one step twice, and takes some handling of the phone while
// standing for a step. Times are milliseconds from the first log record.

#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/WalkTrajectory.h"

#include <vector>

namespace sim {

class StepDetector {
public:
    static std::vector<double> detect(const WalkTrajectory& traj, const SimConfig& cfg, SimRandom rng);
};

} // namespace sim
