#pragma once

// The slowly drifting bias of the phone's gyroscope about the vertical axis:
// a constant part that calibration left over plus a slow wander, one value
// per trajectory sample, and its running integral, the heading error it has
// built up since the first log record.

#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/WalkTrajectory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim {

class GyroBias {
public:
    GyroBias(const WalkTrajectory& traj, const SimConfig& cfg, SimRandom rng) {
        static constexpr double WANDER_TAU_s = 120.0;
        const double dt = WalkTrajectory::DT_s;
        const double base = rng.normal(0.0, cfg.gyroDrift_degPerS);
        const double wanderSigma = 0.3 * cfg.gyroDrift_degPerS;
        double wander = rng.normal(0.0, wanderSigma);
        double sum = 0;
        for (size_t i = 0; i < traj.samples.size(); ++i) {
            wander += -wander * dt / WANDER_TAU_s +
                      wanderSigma * std::sqrt(2.0 * dt / WANDER_TAU_s) * rng.normal(0, 1);
            bias.push_back(base + wander);
            integral.push_back(sum);
            sum += bias.back() * dt;
        }
    }

    // Bias at sample i, degrees per second.
    double at(const size_t i) const { return bias[std::min(i, bias.size() - 1)]; }

    // Heading error accumulated up to sample i, degrees.
    double integralAt(const size_t i) const { return integral[std::min(i, integral.size() - 1)]; }

private:
    std::vector<double> bias;
    std::vector<double> integral;
};

} // namespace sim
