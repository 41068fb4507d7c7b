/*
 * Steps through the walk at slightly irregular intervals and appends one pressure record at each,
 * with a weather offset that carries over from reading to reading and noise that does not.
 */
#include "tools/sim/BarometerSensor.h"

#include <cmath>

namespace sim {

void BarometerSensor::generate(const WalkTrajectory& traj, const SimConfig& cfg, SimRandom rng,
                               std::vector<LogRecord>& out) {
    const double ground_hPa = rng.uniform(1005.0, 1020.0);
    const double trend_hPaPerS = rng.uniform(-1.0, 1.0) * cfg.baroTrend_hPaPerHour / 3600.0;
    const double period_s = 1.0 / cfg.barometer_Hz;
    double weather_hPa = 0;
    double last = 0;
    for (double t = rng.uniform(0.0, period_s); t < traj.duration_s();
         t += period_s * rng.uniform(0.9, 1.1)) {
        // small gusts and the building's ventilation on top of the trend
        weather_hPa += trend_hPaPerS * (t - last) + rng.normal(0.0, 0.002 * std::sqrt(t - last));
        last = t;
        const double z_m = traj.at(t).pos.z / 100.0;
        const double p =
            ground_hPa * std::exp(-z_m / SCALE_HEIGHT_m) + weather_hPa + rng.normal(0.0, cfg.baroNoise_hPa);
        out.push_back({logTime(cfg.start_ms, t), SensorType::BAROMETER, format("%.4f", p)});
    }
}

} // namespace sim
