// Step detection on hand-made accelerometer signals: a phone tilted in the
// hand, the bounce of every step on top of gravity.

#include "positioning/motion/StepDetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// `steps` strides of `period_s` each, bouncing by `bounce_mps2`, sampled at
// `rate_Hz` with a jitter of up to 10 %, after `still_s` standing.
std::vector<InertialSample> walk(const int steps, const double period_s, const double bounce_mps2,
                                 const double rate_Hz, const double still_s = 2.0) {
    std::vector<InertialSample> acc;
    const double tilt = 0.6;
    const double end = still_s + steps * period_s + 2.0;
    int k = 0;
    for (double t = 0; t < end; t += (1.0 + 0.1 * std::sin(k++ * 1.7)) / rate_Hz) {
        const bool walking = t >= still_s && t < still_s + steps * period_s;
        const double b = walking ? bounce_mps2 * std::sin(2 * M_PI * (t - still_s) / period_s) : 0.0;
        acc.push_back({t * 1000.0, 0.0, (9.81 + b) * std::sin(tilt), (9.81 + b) * std::cos(tilt)});
    }
    return acc;
}

struct Case {
    int steps;
    double period_s, bounce_mps2, rate_Hz;
    int expected;
};

TEST(StepDetection, OneStepPerBounceAtEveryPaceAndRate) {
    const Case cases[] = {
        {20, 0.55, 1.6, 20, 20}, {20, 0.55, 1.6, 50, 20},
        {30, 0.4, 2.5, 100, 30}, {12, 1.0, 1.5, 50, 12}, // a slow walker
        {20, 0.55, 0.3, 50, 0},                          // swaying, not walking
    };
    for (const Case& c : cases) {
        const std::vector<double> steps =
            StepDetection::detect(walk(c.steps, c.period_s, c.bounce_mps2, c.rate_Hz));
        EXPECT_EQ(static_cast<int>(steps.size()), c.expected)
            << c.steps << " steps of " << c.period_s << " s at " << c.rate_Hz << " Hz";
        // each at the peak of its bounce, a quarter of the stride in
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], (2.0 + (i + 0.25) * c.period_s) * 1000.0, 40.0) << i;
    }
}

TEST(StepDetection, AKnockIsNoStepAndNoiseBetweenStepsNoSecondOne) {
    std::vector<InertialSample> acc = walk(0, 0.5, 0, 50, 0);
    // a single knock on the standing phone
    for (InertialSample& s : acc)
        if (std::abs(s.t_ms - 1000.0) < 30) s.z += 4.0;
    EXPECT_TRUE(StepDetection::detect(acc).empty());

    // a jitter of the hand on every bounce: still one step per stride
    std::vector<InertialSample> w = walk(10, 0.55, 1.6, 100);
    for (size_t i = 0; i < w.size(); ++i) w[i].z += 0.15 * std::sin(i * 2.3);
    EXPECT_EQ(StepDetection::detect(w).size(), 10u);
}

} // namespace
