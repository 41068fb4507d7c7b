/*
 * Builds the detected step times in two passes, one over the real steps and one over the standing
 * samples, then sorts the mix and converts seconds to whole milliseconds.
 */
#include "tools/sim/StepDetector.h"

#include <algorithm>
#include <cmath>

namespace sim {

std::vector<double> StepDetector::detect(const WalkTrajectory& traj, const SimConfig& cfg, SimRandom rng) {
    std::vector<double> res_s;
    for (const double t : traj.steps_s) {
        if (rng.chance(cfg.missedStepRate)) continue;
        const double detected = t + std::clamp(rng.normal(0.06, 0.02), 0.0, 0.15);
        res_s.push_back(detected);
        if (rng.chance(cfg.falseStepRate)) res_s.push_back(detected + rng.uniform(0.12, 0.25));
    }
    // handling the phone while standing, about once a minute
    for (const WalkSample& s : traj.samples) {
        // The rate is scaled by the 0.01 s between samples: 0.02 becomes 0.0002 per sample, about
        // 1.2 false steps per minute of standing.
        if (!s.moving && rng.chance(cfg.falseStepRate * WalkTrajectory::DT_s)) res_s.push_back(s.t_s);
    }
    std::sort(res_s.begin(), res_s.end());

    std::vector<double> res_ms;
    for (const double t : res_s) {
        if (t < traj.duration_s()) res_ms.push_back(std::round(t * 1000.0));
    }
    return res_ms;
}

} // namespace sim
