#pragma once

// How the phone is held: in front of the walker, tilted toward the face,
// pointing where the walker goes. With every step it sways a little left and
// right and bobs up and down; the amounts differ from walker to walker.

#include "tools/sim/SimRandom.h"
#include "tools/sim/WalkTrajectory.h"

#include <cmath>
#include <numbers>

namespace sim {

class PhoneAttitude {
public:
    explicit PhoneAttitude(SimRandom rng)
        : tilt_deg(rng.uniform(30.0, 45.0)), yawSway_deg(rng.uniform(1.5, 3.0)),
          pitchBob_deg(rng.uniform(1.0, 2.0)), rollSway_deg(rng.uniform(2.0, 4.0)) {}

    // Heading of the phone's top edge on the plan, radians counter-clockwise
    // from +x, unwrapped like the walking direction. One sway cycle takes two steps.
    double yaw_rad(const WalkSample& s) const {
        return s.heading_rad +
               yawSway_deg * std::numbers::pi / 180.0 * std::sin(std::numbers::pi * s.stepPhase);
    }

    // Negative while the top edge is raised above the bottom edge.
    double pitch_deg(const WalkSample& s) const {
        return -tilt_deg + pitchBob_deg * std::sin(2.0 * std::numbers::pi * s.stepPhase);
    }

    double roll_deg(const WalkSample& s) const {
        return rollSway_deg * std::sin(std::numbers::pi * s.stepPhase);
    }

private:
    double tilt_deg;
    double yawSway_deg;
    double pitchBob_deg;
    double rollSway_deg;
};

} // namespace sim
