/*
 * Gives each beacon its own advertising rate and appends its sightings for the whole walk before
 * turning to the next, so the times in out start over with each beacon.
 */
#include "tools/sim/BeaconScanner.h"

#include <algorithm>
#include <cmath>

namespace sim {

void BeaconScanner::generate(const WalkTrajectory& traj, const RadioWorld& world, const SimConfig& cfg,
                             SimRandom rng, std::vector<LogRecord>& out) {
    const double end = traj.duration_s();
    for (const Transmitter& b : world.beacons) {
        const double period_s = 1.0 / rng.uniform(1.0, 5.0);
        for (double t = rng.uniform(0.0, period_s); t < end; t += period_s * rng.uniform(0.7, 1.3)) {
            const double rssi = world.meanRssi(b, traj.at(t).pos) + rng.normal(0.0, cfg.beaconNoise_dB);
            if (rssi < FLOOR_dBm) continue;
            // Capped at -30 dBm and rounded to whole dBm: -71.6 is logged as -72, -12.0 as -30.
            out.push_back({logTime(cfg.start_ms, t), SensorType::BEACON,
                           b.mac + format(";%d", static_cast<int>(std::lround(std::min(rssi, -30.0))))});
        }
    }
}

} // namespace sim
