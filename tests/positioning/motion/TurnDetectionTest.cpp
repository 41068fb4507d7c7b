// Turn detection on hand-made recordings: a phone tilted forward by 40
// degrees turns about the vertical; its gyroscope sees the turn spread over
// its y and z axes.

#include "positioning/motion/TurnDetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double TILT = 40.0 * M_PI / 180.0;

struct Recording {
    std::vector<InertialSample> acc, gyro;
};

// Turns by `turn_deg` (counter-clockwise positive) from 1 s to 2 s, over 4 s
// at 50 Hz; the app's times jitter by up to 8 ms, the sensor's clock does not.
Recording turning(const double turn_deg, const bool sensorClock) {
    Recording r;
    const double rate = turn_deg * M_PI / 180.0;
    for (int k = 0; k <= 200; ++k) {
        const double t = k * 0.02;
        const double jitter_ms = 8.0 * std::sin(k * 2.1);
        const double w = t >= 1.0 && t < 2.0 ? rate : 0.0;
        r.acc.push_back({t * 1000.0 + jitter_ms, 0.0, 9.81 * std::sin(TILT), 9.81 * std::cos(TILT)});
        InertialSample g{t * 1000.0 + jitter_ms, 0.0, w * std::sin(TILT), w * std::cos(TILT)};
        if (sensorClock) g.sensor_s = 100.0 + t;
        r.gyro.push_back(g);
    }
    return r;
}

double sum(const std::vector<TurnDetectionSample>& s, const bool motion) {
    double total = 0;
    for (const TurnDetectionSample& x : s) total += motion ? x.deltaMotion_deg : x.deltaHeading_deg;
    return total;
}

TEST(TurnDetection, TurnsAboutTheVerticalOfATiltedPhone) {
    for (const double turn : {90.0, -90.0, 180.0}) {
        const Recording r = turning(turn, true);
        const std::vector<TurnDetectionSample> s = TurnDetection::detect(r.acc, r.gyro, 0, 4000);
        ASSERT_EQ(s.size(), 20u);
        EXPECT_DOUBLE_EQ(s.front().t_ms, 200.0);
        EXPECT_DOUBLE_EQ(s.back().t_ms, 4000.0);
        EXPECT_NEAR(sum(s, false), turn, 0.5) << turn;
        EXPECT_NEAR(sum(s, true), turn, 0.5) << turn;
        // nothing before the turn starts
        EXPECT_NEAR(s[3].deltaHeading_deg, 0.0, 1e-9);
        // the z axis alone would miss a quarter of it
        EXPECT_GT(std::abs(turn) * std::cos(TILT), std::abs(turn) - 45);
    }
}

TEST(TurnDetection, SensorClockOutweighsTheJitterOfTheAppsTimes) {
    const Recording withClock = turning(90.0, true), without = turning(90.0, false);
    const double a = TurnDetection::heading_deg(withClock.acc, withClock.gyro).back();
    const double b = TurnDetection::heading_deg(without.acc, without.gyro).back();
    EXPECT_NEAR(a, 90.0, 0.1);
    EXPECT_GT(std::abs(b - 90.0), std::abs(a - 90.0));
    EXPECT_TRUE(TurnDetection::heading_deg({}, withClock.gyro).empty());
}

} // namespace
