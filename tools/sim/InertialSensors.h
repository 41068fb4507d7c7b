#pragma once

// The motion sensors of the phone that the evaluation reads past: the
// orientation sensor (azimuth, pitch, roll in degrees), the accelerometer and
// the gyroscope (both x, y, z in the phone's frame). The orientation's azimuth
// follows the walking direction, disturbed by the building's steel; the
// accelerometer shows gravity and the rhythm of the steps, the gyroscope the
// turns, the sway and its bias.

#include "tools/sim/GyroBias.h"
#include "tools/sim/PhoneAttitude.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/StoreyWalls.h"
#include "tools/sim/WalkTrajectory.h"

#include <vector>

namespace sim {

class InertialSensors {
public:
    static constexpr double G_mps2 = 9.80665;

    // planXAzimuth_deg is the compass azimuth of the plan's +x axis, the
    // site's azimuth_deg: the building stands rotated against north.
    // Azimuths grow clockwise, plan angles counter-clockwise.
    static void generate(const WalkTrajectory& traj, const StoreyWalls& walls, const PhoneAttitude& attitude,
                         const GyroBias& bias, const SimConfig& cfg, double planXAzimuth_deg, SimRandom rng,
                         std::vector<LogRecord>& out);

    static double wrap360(double deg);
};

} // namespace sim
