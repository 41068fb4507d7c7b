#pragma once

// The offline turn detection: the phone's heading change about the vertical
// axis integrated from the gyroscope, written as one sample every few hundred
// milliseconds. It carries the sway of the hand, the gyroscope's noise and
// the slow drift of its bias. The second value is the change of the walking
// direction, the same integration smoothed over the sway of the steps.

#include "tools/sim/GyroBias.h"
#include "tools/sim/PhoneAttitude.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/WalkTrajectory.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace sim {

class TurnDetector {
public:
    static std::vector<TurnSample> detect(const WalkTrajectory& traj, const PhoneAttitude& attitude,
                                          const GyroBias& bias, const SimConfig& cfg, SimRandom rng) {
        const double dt = WalkTrajectory::DT_s;
        const double arw = cfg.gyroNoise_degPerSqrtS * std::sqrt(dt);
        const size_t every = static_cast<size_t>(std::max(1L, std::lround(cfg.turnPeriod_ms / 1000.0 / dt)));

        std::vector<TurnSample> res;
        double noise = 0, motionNoise = 0;
        double lastHeading = 0, lastMotion = 0;
        for (size_t i = 0; i < traj.samples.size(); ++i) {
            const WalkSample& s = traj.samples[i];
            if (i > 0) {
                noise += rng.normal(0.0, arw);
                motionNoise += rng.normal(0.0, 0.5 * arw);
            }
            const double heading =
                attitude.yaw_rad(s) * 180.0 / std::numbers::pi + bias.integralAt(i) + noise;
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
};

} // namespace sim
