/*
 * Goes through the trajectory once and stores for each sample the bias and the heading error
 * summed up before it, so the first error is 0.
 */
#include "tools/sim/GyroBias.h"

#include <cmath>

namespace sim {

GyroBias::GyroBias(const WalkTrajectory& traj, const SimConfig& cfg, SimRandom rng) {
    static constexpr double WANDER_TAU_s = 120.0;
    const double dt = WalkTrajectory::DT_s;
    const double base = rng.normal(0.0, cfg.gyroDrift_degPerS);
    const double wanderSigma = 0.3 * cfg.gyroDrift_degPerS;
    double wander = rng.normal(0.0, wanderSigma);
    double sum = 0;
    for (size_t i = 0; i < traj.samples.size(); ++i) {
        // The pull back to zero and the random push balance, which keeps the spread near
        // wanderSigma however long the walk is.
        wander +=
            -wander * dt / WANDER_TAU_s + wanderSigma * std::sqrt(2.0 * dt / WANDER_TAU_s) * rng.normal(0, 1);
        bias.push_back(base + wander);
        integral.push_back(sum);
        sum += bias.back() * dt;
    }
}

} // namespace sim
