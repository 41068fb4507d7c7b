#include "tools/sim/InertialSensors.h"

#include "tools/sim/SmoothRandomField.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

void InertialSensors::generate(const WalkTrajectory& traj, const StoreyWalls& walls,
                               const PhoneAttitude& attitude, const GyroBias& bias, const SimConfig& cfg,
                               const double planXAzimuth_deg, SimRandom rng, std::vector<LogRecord>& out) {
    const SmoothRandomField magnetic(6.0, rng);
    const double end = traj.duration_s();

    // The first orientation reading is the log's first record.
    const double oPeriod = 1.0 / cfg.orientation_Hz;
    for (double t = 0; t < end; t += oPeriod * rng.uniform(0.9, 1.1)) {
        const WalkSample& s = traj.at(t);
        const double yaw_deg = attitude.yaw_rad(s) * 180.0 / std::numbers::pi;
        const double az = planXAzimuth_deg - yaw_deg + magnetic.at(s.pos, walls.levelAt(s.pos.z)) +
                          rng.normal(0.0, cfg.orientationNoise_deg);
        out.push_back({logTime(cfg.start_ms, t), SensorType::ORIENTATION,
                       format("%.2f;%.2f;%.2f;", wrap360(az), attitude.pitch_deg(s) + rng.normal(0.0, 0.3),
                              attitude.roll_deg(s) + rng.normal(0.0, 0.3))});
    }

    const double iPeriod = 1.0 / cfg.inertial_Hz;
    const double gyroWhite =
        cfg.gyroNoise_degPerSqrtS * std::sqrt(cfg.inertial_Hz) * std::numbers::pi / 180.0;
    double lastGyro_s = 0;
    for (double t = rng.uniform(0.0, iPeriod); t < end; t += iPeriod * rng.uniform(0.9, 1.1)) {
        const WalkSample& s = traj.at(t);
        const WalkSample& prev = traj.at(t - WalkTrajectory::DT_s);
        const WalkSample& next = traj.at(t + WalkTrajectory::DT_s);
        const double dt = std::max(next.t_s - prev.t_s, WalkTrajectory::DT_s);

        const double tilt = -attitude.pitch_deg(s) * std::numbers::pi / 180.0;
        const double roll = attitude.roll_deg(s) * std::numbers::pi / 180.0;
        const double up[3] = {std::cos(tilt) * std::sin(roll), std::sin(tilt),
                              std::cos(tilt) * std::cos(roll)};
        const double fwd[3] = {0.0, std::cos(tilt), -std::sin(tilt)};
        const double phase = 2.0 * std::numbers::pi * s.stepPhase;
        const double bounce = s.moving ? 1.6 * std::sin(phase) : 0.0;
        const double surge = s.moving ? 0.7 * std::cos(phase) : 0.0;
        double a[3];
        for (int k = 0; k < 3; ++k) a[k] = (G_mps2 + bounce) * up[k] + surge * fwd[k] + rng.normal(0.0, 0.05);
        out.push_back({logTime(cfg.start_ms, t), SensorType::ACCELEROMETER,
                       format("%.3f;%.3f;%.3f;", a[0], a[1], a[2])});

        const size_t i = static_cast<size_t>(std::lround(s.t_s / WalkTrajectory::DT_s));
        // pitch, roll and yaw rates from `from` to `to`, rad/s, the bias on the yaw
        const auto rates = [&](const WalkSample& from, const WalkSample& to, const double span, double r[3]) {
            r[0] = (attitude.pitch_deg(to) - attitude.pitch_deg(from)) / span * std::numbers::pi / 180.0;
            r[1] = (attitude.roll_deg(to) - attitude.roll_deg(from)) / span * std::numbers::pi / 180.0;
            r[2] = (attitude.yaw_rad(to) - attitude.yaw_rad(from)) / span +
                   bias.at(i) * std::numbers::pi / 180.0;
        };
        double g[3];
        if (!cfg.tiltedGyro) {
            rates(prev, next, dt, g);
        } else {
            // The turn about the vertical on the z axis alone is what a phone held flat
            // measures; a tilted one sees it spread over its axes as gravity is. Its
            // readings are the mean rates since the previous one, as the sensor's own
            // filter delivers them: a turn that starts between two readings is not lost.
            const WalkSample& before = traj.at(lastGyro_s);
            double m[3];
            rates(before, s, std::max(s.t_s - before.t_s, WalkTrajectory::DT_s), m);
            g[0] = m[0] + m[2] * up[0];
            g[1] = m[1] + m[2] * up[1];
            g[2] = m[2] * up[2];
        }
        lastGyro_s = t;
        out.push_back({logTime(cfg.start_ms, t), SensorType::GYROSCOPE,
                       format("%.4f;%.4f;%.4f;", g[0] + rng.normal(0.0, gyroWhite),
                              g[1] + rng.normal(0.0, gyroWhite), g[2] + rng.normal(0.0, gyroWhite))});
    }
}

double InertialSensors::wrap360(const double deg) {
    const double r = std::fmod(deg, 360.0);
    return r < 0 ? r + 360.0 : r;
}

} // namespace sim
