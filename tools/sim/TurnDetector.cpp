/*
 * Integrates phone yaw and walking direction in degrees over the walk and emits their change once
 * per period. Both carry the same bias integral but separate noise sums, the walking one half as
 * strong.
 */
#include "tools/sim/TurnDetector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

std::vector<TurnSample> TurnDetector::detect(const WalkTrajectory& traj, const PhoneAttitude& attitude,
                                             const GyroBias& bias, const SimConfig& cfg, SimRandom rng) {
    const double dt = WalkTrajectory::DT_s;
    const double arw = cfg.gyroNoise_degPerSqrtS * std::sqrt(dt);
    // A period of 500 ms gives 50 samples; the minimum of 1 keeps the modulo below from dividing
    // by zero.
    const size_t every = static_cast<size_t>(std::max(1L, std::lround(cfg.turnPeriod_ms / 1000.0 / dt)));

    std::vector<TurnSample> res;
    double noise = 0, motionNoise = 0;
    double lastHeading = 0, lastMotion = 0;
    for (size_t i = 0; i < traj.samples.size(); ++i) {
        const WalkSample& s = traj.samples[i];
        if (i > 0) {
            // The noise accumulates as a random walk; scaling by sqrt(dt) makes its spread after
            // one second equal the configured value.
            noise += rng.normal(0.0, arw);
            motionNoise += rng.normal(0.0, 0.5 * arw);
        }
        const double heading = attitude.yaw_rad(s) * 180.0 / std::numbers::pi + bias.integralAt(i) + noise;
        const double motion = s.heading_rad * 180.0 / std::numbers::pi + bias.integralAt(i) + motionNoise;
        if (i == 0) {
            lastHeading = heading;
            lastMotion = motion;
        } else if (i % every == 0) {
            res.push_back({std::round(s.t_s * 1000.0), heading - lastHeading, motion - lastMotion});
            lastHeading = heading;
            lastMotion = motion;
        }
    }
    return res;
}

} // namespace sim
