#pragma once

// Sightings of the radio beacons: every beacon advertises at its own rate of
// 1 to 5 Hz and each advertisement the phone hears becomes one log line with
// the received strength, which scatters by several dB from one sighting to
// the next. Beyond the sensitivity of the receiver nothing is logged.

#include "tools/sim/RadioWorld.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/WalkTrajectory.h"

#include <cmath>
#include <vector>

namespace sim {

class BeaconScanner {
public:
    static constexpr double FLOOR_dBm = -100.0;

    static void generate(const WalkTrajectory& traj, const RadioWorld& world, const SimConfig& cfg,
                         SimRandom rng, std::vector<LogRecord>& out) {
        const double end = traj.duration_s();
        for (const Transmitter& b : world.beacons) {
            const double period_s = 1.0 / rng.uniform(1.0, 5.0);
            for (double t = rng.uniform(0.0, period_s); t < end; t += period_s * rng.uniform(0.7, 1.3)) {
                const double rssi = world.meanRssi(b, traj.at(t).pos) + rng.normal(0.0, cfg.beaconNoise_dB);
                if (rssi < FLOOR_dBm) continue;
                out.push_back({logTime(cfg.start_ms, t), SensorType::BEACON,
                               b.mac + format(";%d", static_cast<int>(std::lround(std::min(rssi, -30.0))))});
            }
        }
    }
};

} // namespace sim
