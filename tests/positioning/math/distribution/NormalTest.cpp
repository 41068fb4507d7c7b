/*
 * Compares Normal<float> with references computed on the spot: its draws with the standard
 * library's engine and distribution, its density with the formula evaluated in double. The draws
 * must match exactly, the density to a relative error of one in a million.
 */
#include "positioning/math/distribution/Normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Takes dist by reference because drawing advances it: a second call on the same object continues
// the sequence.
std::vector<float> drawsOf(Distribution::Normal<float>& dist, const int count) {
    std::vector<float> values;
    for (int i = 0; i < count; ++i) values.push_back(dist.draw());
    return values;
}

TEST(DistributionNormal, DrawsAreThoseOfTheMinimalStandardEngineSeeded1234) {
    Distribution::Normal<float> dist(1.0f, 0.5f);
    std::minstd_rand gen(1234);
    std::normal_distribution<float> ref(1.0f, 0.5f);
    for (const float v : drawsOf(dist, 50)) EXPECT_EQ(v, ref(gen));
}

TEST(DistributionNormal, ObjectsWithTheSameParametersDrawTheSameSequence) {
    Distribution::Normal<float> a(1.0f, 0.01f);
    Distribution::Normal<float> b(1.0f, 0.01f);
    EXPECT_EQ(drawsOf(a, 20), drawsOf(b, 20));
}

TEST(DistributionNormal, ProbabilityIsTheNormalDensityInSinglePrecision) {
    struct Case {
        float mu, sigma, val;
    };
    const std::vector<Case> cases = {
        {0, 1, 0}, {1, 2, 3}, {-5, 0.5f, -5.25f}, {0, 0.2617994f, 0.3f}, {0, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mu << " " << c.sigma << " " << c.val);
        // Widening val to double before subtracting keeps rounding out of the reference. For mu 1,
        // sigma 2, val 3: z = 1 and exact = exp(-0.5) / (2 * 2.5066), about 0.1210.
        const double z = (static_cast<double>(c.val) - c.mu) / c.sigma;
        const double exact = std::exp(-0.5 * z * z) / (c.sigma * std::sqrt(2 * std::numbers::pi));
        const Distribution::Normal<float> dist(c.mu, c.sigma);
        const float member = dist.getProbability(c.val);
        EXPECT_NEAR(member, exact, 1e-6 * exact);
        // Member and static form must agree to the last bit.
        EXPECT_EQ(member, Distribution::Normal<float>::getProbability(c.mu, c.sigma, c.val));
    }
}

} // namespace
