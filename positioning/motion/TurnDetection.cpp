/*
 * Integrates the gyroscope's rate about the vertical into a heading curve, then reads that curve
 * at a fixed period. heading_deg() finds the vertical from box means of the accelerometer, and
 * detect() calls it and reports differences of the heading and of its box mean. Both recordings
 * must share the t_ms clock, as accelerometer means are looked up at gyroscope times.
 */
#include "positioning/motion/TurnDetection.h"

#include "positioning/motion/TimeSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

// Seconds between two readings: the sensor's clock where both have a
// plausible one, else the recording's.
double interval_s(const InertialSample& a, const InertialSample& b) {
    const double sensor = b.sensor_s - a.sensor_s;
    // A NaN on either side makes the difference NaN and falls through to the recording's clock, as
    // does a clock that jumps or runs backwards.
    if (std::isfinite(sensor) && sensor > 0 && sensor < 1.0) return sensor;
    return std::max(0.0, (b.t_ms - a.t_ms) / 1000.0);
}

} // namespace

std::vector<double> TurnDetection::heading_deg(const std::vector<InertialSample>& acc,
                                               const std::vector<InertialSample>& gyro,
                                               const TurnDetectionSettings& cfg) {
    std::vector<double> h;
    if (acc.empty() || gyro.empty()) return h;
    std::vector<double> t(acc.size()), ax(acc.size()), ay(acc.size()), az(acc.size());
    for (size_t i = 0; i < acc.size(); ++i) {
        t[i] = acc[i].t_ms;
        ax[i] = acc[i].x;
        ay[i] = acc[i].y;
        az[i] = acc[i].z;
    }
    // Averaging each axis separately gives the mean vector; its length is divided out later, so
    // only its direction matters.
    const TimeSmoothing::BoxMean gx(t, ax), gy(t, ay), gz(t, az);
    auto verticalRate = [&](const InertialSample& g) {
        const double ux = gx.at(g.t_ms, cfg.gravity_ms), uy = gy.at(g.t_ms, cfg.gravity_ms),
                     uz = gz.at(g.t_ms, cfg.gravity_ms);
        const double n = std::sqrt(ux * ux + uy * uy + uz * uz);
        // A zero mean vector has no direction, so the rate counts as 0 instead of becoming NaN.
        return n > 0 ? (g.x * ux + g.y * uy + g.z * uz) / n : 0.0;
    };

    std::vector<double> rates(gyro.size());
    for (size_t i = 0; i < gyro.size(); ++i) rates[i] = verticalRate(gyro[i]);

    h.reserve(gyro.size());
    h.push_back(0.0);
    for (size_t i = 1; i < gyro.size(); ++i) {
        // Rates of 0.1 and 0.3 rad/s over 0.01 s add 0.002 rad, about 0.115 degrees.
        h.push_back(h.back() + 0.5 * (rates[i - 1] + rates[i]) * interval_s(gyro[i - 1], gyro[i]) * 180.0 /
                                   std::numbers::pi);
    }
    return h;
}

std::vector<TurnDetectionSample> TurnDetection::detect(const std::vector<InertialSample>& acc,
                                                       const std::vector<InertialSample>& gyro,
                                                       const double start_ms, const double end_ms,
                                                       const TurnDetectionSettings& cfg) {
    std::vector<TurnDetectionSample> res;
    const std::vector<double> h = heading_deg(acc, gyro, cfg);
    if (h.empty()) return res;
    std::vector<double> t(gyro.size());
    for (size_t i = 0; i < gyro.size(); ++i) t[i] = gyro[i].t_ms;
    const TimeSmoothing::BoxMean motion(t, h);

    // Interpolates linearly between readings and holds the first or last heading outside the
    // recording.
    auto headingAt = [&](const double at_ms) {
        const auto it = std::lower_bound(t.begin(), t.end(), at_ms);
        if (it == t.begin()) return h.front();
        if (it == t.end()) return h.back();
        const size_t j = static_cast<size_t>(it - t.begin());
        const double f = t[j] > t[j - 1] ? (at_ms - t[j - 1]) / (t[j] - t[j - 1]) : 1.0;
        return h[j - 1] + f * (h[j] - h[j - 1]);
    };
    // The values at start_ms are the reference for the first sample, so any heading gathered
    // before the start drops out.
    double lastH = headingAt(start_ms), lastM = motion.at(start_ms, cfg.motion_ms);
    for (int k = 1;; ++k) {
        const double rel_ms = k * cfg.period_ms;
        // Only whole periods are reported: 500 ms at a period of 200 gives samples at 200 and 400.
        // The period must be positive for the loop to end.
        if (rel_ms > end_ms - start_ms) break;
        const double hk = headingAt(start_ms + rel_ms), mk = motion.at(start_ms + rel_ms, cfg.motion_ms);
        res.push_back({rel_ms, hk - lastH, mk - lastM});
        lastH = hk;
        lastM = mk;
    }
    return res;
}
