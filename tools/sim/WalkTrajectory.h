#pragma once

// The truth of one simulated walk: where the walker is, where they head and
// how fast they go, sampled every 10 ms from the first log record on, plus
// the moments of the marker presses and of the real steps. Every simulated
// sensor reads the world through this record.

#include "positioning/geo/Point3.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim {

struct WalkSample {
    // seconds since the first log record
    double t_s = 0;
    Point3 pos;
    // walking direction on the plan, counter-clockwise from +x, unwrapped:
    // it counts whole turns instead of jumping back to 0
    double heading_rad = 0;
    double speed_mps = 0;
    // steps taken so far, the fraction telling how far the current one is
    double stepPhase = 0;
    bool moving = false;
    bool onStairs = false;
};

struct WalkTrajectory {
    static constexpr double DT_s = 0.01;

    std::vector<WalkSample> samples;
    // when each waypoint of the sequence was reached, in sequence order
    std::vector<double> markers_s;
    // when each real step was taken
    std::vector<double> steps_s;

    double duration_s() const { return samples.empty() ? 0.0 : samples.back().t_s; }

    // The sample nearest to t_s, clamped to the walk.
    const WalkSample& at(const double t_s) const {
        const long i = std::lround(t_s / DT_s);
        return samples[static_cast<size_t>(std::clamp<long>(i, 0, static_cast<long>(samples.size()) - 1))];
    }
};

} // namespace sim
