#pragma once

// The slowly drifting bias of the phone's gyroscope about the vertical axis:
// a constant part that calibration left over plus a slow wander, one value
// per trajectory sample, and its running integral, the heading error it has
// built up since the first log record.

#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/WalkTrajectory.h"

#include <algorithm>
#include <vector>

namespace sim {

class GyroBias {
public:
    GyroBias(const WalkTrajectory& traj, const SimConfig& cfg, SimRandom rng);

    // Bias at sample i, degrees per second.
    double at(const size_t i) const { return bias[std::min(i, bias.size() - 1)]; }

    // Heading error accumulated up to sample i, degrees.
    double integralAt(const size_t i) const { return integral[std::min(i, integral.size() - 1)]; }

private:
    std::vector<double> bias;
    std::vector<double> integral;
};

} // namespace sim
