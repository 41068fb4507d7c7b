#pragma once

// A person walking a waypoint sequence: stands still while the phone starts
// logging, presses the marker at the first waypoint, then walks leg after leg
// at a pace of its own that drifts a little, slows down on stairs, pauses at
// some waypoints and presses the marker on reaching each of them. Steps are
// taken every 0.6 to 0.8 m on level ground (shorter on stairs, longer when
// walking faster), each one a little different.

#include "positioning/geo/Point3.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/WalkRoute.h"
#include "tools/sim/WalkTrajectory.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace sim {

class Walker {
public:
    // Walks from `start` over `legs`, leg i leading from waypoint i to
    // waypoint i + 1; a leg of no length stands for a waypoint repeated in
    // the sequence, where the walker stays and presses the marker again a few
    // seconds later.
    static WalkTrajectory walk(const Point3& start, const std::vector<WalkRoute>& legs, const SimConfig& cfg,
                               SimRandom rng);

private:
    static constexpr double PAUSE_CHANCE = 0.3;
    static constexpr double ACCEL_mps2 = 0.8;
    static constexpr double DECEL_mps2 = 1.0;
    static constexpr double STAIR_FACTOR = 0.5;
    static constexpr double STAIR_LOOKAHEAD_m = 2.5;
    // heading follows the route's direction with this time constant
    static constexpr double TURN_TAU_s = 0.25;
    static constexpr double DT_s = WalkTrajectory::DT_s;

    const SimConfig& cfg;
    SimRandom rng;
    WalkTrajectory traj;
    double t = 0;
    Point3 pos;
    double heading = 0;
    double speed = 0;
    // the walker's own stride on level ground at 1.3 m/s
    double stride_m;
    double stepLen_m = 0.7;
    double sinceStep_m = 0;
    int steps = 0;
    // slow wander of the pace around the leg's cruising speed (Ornstein-Uhlenbeck)
    double paceWander_mps = 0;

    Walker(const SimConfig& cfg, SimRandom& r);

    static bool isStanding(const WalkRoute& leg);

    std::optional<double> firstDirection(const std::vector<WalkRoute>& legs, size_t from) const;

    void record(bool onStairs);

    void turnToward(double dir, double tau_s);

    // Stands for duration_s; turns toward `nextDir` during the last moments.
    void stand(double duration_s, const std::optional<double> nextDir);

    double drawStepLength(bool onStairs);

    // On stairs, or close enough to them to slow down in time; a landing
    // between two flights is crossed at the pace of the stairs.
    // `stairsNext`: the following leg begins with stairs.
    static bool nearStairs(const WalkRoute& leg, double d, bool stairsNext);

    void walkLeg(const WalkRoute& leg, bool stopAtEnd, bool stairsNext);
};

} // namespace sim
