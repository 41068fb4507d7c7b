#pragma once

// The phone's barometer: the air pressure at the walker's height by the
// barometric formula (about 0.12 hPa less per metre up), moved slowly by the
// weather during the walk, with white sensor noise on every reading.

#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/WalkTrajectory.h"

#include <vector>

namespace sim {

class BarometerSensor {
public:
    // R·T / (g·M) for dry air at 20 °C: the height over which pressure falls by 1/e.
    static constexpr double SCALE_HEIGHT_m = 8.314462 * 293.15 / (9.80665 * 0.0289644);

    static void generate(const WalkTrajectory& traj, const SimConfig& cfg, SimRandom rng,
                         std::vector<LogRecord>& out);
};

} // namespace sim
