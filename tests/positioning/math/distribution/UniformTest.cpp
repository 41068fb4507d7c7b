/*
 * Compares Uniform<float> draw by draw with the standard distribution over the same engine and
 * seed, and checks that the range is half-open.
 */
#include "positioning/math/distribution/Uniform.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(DistributionUniform, DrawsAreThoseOfTheMinimalStandardEngineSeeded1234) {
    const float max = 6.2657320f;
    Distribution::Uniform<float> dist(0.0f, max);
    // Drawn in step with dist, so any generator state the two objects shared would show as
    // diverging values.
    Distribution::Uniform<float> twin(0.0f, max);
    std::minstd_rand gen(1234);
    std::uniform_real_distribution<float> ref(0.0f, max);
    for (int i = 0; i < 1000; ++i) {
        const float v = dist.draw();
        EXPECT_EQ(v, ref(gen));
        EXPECT_EQ(v, twin.draw());
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, max);
    }
}

} // namespace
