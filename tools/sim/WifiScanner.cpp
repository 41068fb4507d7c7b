/*
 * Steps through the walk's duration and appends one log record per scan that heard something. Each
 * access point gets its own walk position, a noisy strength and random chances of being missed.
 * Those left are sorted and joined into one payload.
 */
#include "tools/sim/WifiScanner.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sim {

void WifiScanner::generate(const WalkTrajectory& traj, const RadioWorld& world, const SimConfig& cfg,
                           SimRandom rng, std::vector<LogRecord>& out) {
    const double end = traj.duration_s();
    for (double t = rng.uniform(0.5, 2.0); t < end; t += rng.uniform(1.0, 3.0)) {
        if (rng.chance(0.03)) continue;
        struct Heard {
            const Transmitter* ap;
            int rssi;
        };
        std::vector<Heard> heard;
        for (const Transmitter& ap : world.aps) {
            // a scan sweeps the channels one after the other
            const WalkSample& s = traj.at(std::max(0.0, t - rng.uniform(0.0, 0.4)));
            const double rssi =
                world.meanRssi(ap, s.pos) - bodyLoss_dB(ap, s) + rng.normal(0.0, cfg.wifiFading_dB);
            // Both chances are drawn before the test below, so a miss doesn't shift later draws.
            const bool dropped = rng.chance(0.04);
            // Logistic curve: about 27% at -95 dBm, 50% at -94, 98% at -90.
            const bool detected = rng.chance(1.0 / (1.0 + std::exp(-(rssi - FLOOR_dBm - 1.0))));
            if (rssi < FLOOR_dBm || dropped || !detected) continue;
            heard.push_back({&ap, static_cast<int>(std::lround(std::min(rssi, -20.0)))});
        }
        if (heard.empty()) continue;
        // Strongest first; ties keep the order of world.aps.
        std::stable_sort(heard.begin(), heard.end(),
                         [](const Heard& a, const Heard& b) { return a.rssi > b.rssi; });
        std::string payload;
        for (const Heard& h : heard) payload += h.ap->mac + format(";%04d;%d;", h.ap->freq_MHz, h.rssi);
        out.push_back({logTime(cfg.start_ms, t), SensorType::WIFI, payload});
    }
}

double WifiScanner::bodyLoss_dB(const Transmitter& ap, const WalkSample& s) {
    const double dx = static_cast<double>(ap.pos.x) - s.pos.x;
    const double dy = static_cast<double>(ap.pos.y) - s.pos.y;
    if (std::hypot(dx, dy) < 1.0) return 0.0;
    // Ahead gives 0 dB, sideways 1.5, behind 3; the cosine makes wrapping the angle unnecessary.
    return 1.5 * (1.0 - std::cos(std::atan2(dy, dx) - s.heading_rad));
}

} // namespace sim
