/*
 * Holds Distribution::Normal against the standard library: its draws must equal exactly those of a
 * std::normal_distribution fed by an equally seeded std::minstd_rand, and its density must match
 * the closed formula worked out in double. The draws are compared as sequences, from a fresh
 * object or from a reseed, so one draw more or less on either side shifts all that follow.
 */
#include "positioning/math/distribution/Normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Takes the distribution by reference, so the draws advance the caller's object and a second call
// continues the sequence.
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

// The sampler is the toolkit's: reseeding after an odd number of draws drops
// the cached second sample, in single and in double precision.
TEST(DistributionNormal, ReseedingRestartsTheSequenceOfTheNewSeed) {
    struct Case {
        long seed;
        int drawnBefore;
    };
    // Three draws and one draw leave half of a generated pair cached, four leave none, so
    // reseeding is tried from both states.
    for (const Case c : {Case{1234, 3}, Case{99, 1}, Case{7, 4}}) {
        SCOPED_TRACE(::testing::Message() << c.seed << " after " << c.drawnBefore);
        Distribution::Normal<float> single(2.0f, 0.25f);
        Distribution::Normal<double> twice(2.0, 0.25);
        drawsOf(single, c.drawnBefore);
        for (int i = 0; i < c.drawnBefore; ++i) twice.draw();
        single.setSeed(c.seed);
        twice.setSeed(c.seed);

        std::minstd_rand genSingle(static_cast<std::minstd_rand::result_type>(c.seed));
        std::minstd_rand genDouble(static_cast<std::minstd_rand::result_type>(c.seed));
        std::normal_distribution<float> refSingle(2.0f, 0.25f);
        std::normal_distribution<double> refDouble(2.0, 0.25);
        for (const float v : drawsOf(single, 7)) EXPECT_EQ(v, refSingle(genSingle));
        for (int i = 0; i < 7; ++i) EXPECT_EQ(twice.draw(), refDouble(genDouble));
    }
}

TEST(DistributionNormal, ObjectsWithTheSameParametersDrawTheSameSequence) {
    Distribution::Normal<float> a(1.0f, 0.01f);
    Distribution::Normal<float> b(1.0f, 0.01f);
    // Fails if the two objects share an engine, since one would then continue where the other
    // stopped.
    EXPECT_EQ(drawsOf(a, 20), drawsOf(b, 20));
}

TEST(DistributionNormal, ProbabilityIsTheNormalDensityInSinglePrecision) {
    struct Case {
        float mu, sigma, val;
    };
    // For example {1, 2, 3} gives z = 1 and a density of exp(-0.5) / (2 * 2.5066), about 0.121.
    const std::vector<Case> cases = {
        {0, 1, 0}, {1, 2, 3}, {-5, 0.5f, -5.25f}, {0, 0.2617994f, 0.3f}, {0, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mu << " " << c.sigma << " " << c.val);
        const double z = (static_cast<double>(c.val) - c.mu) / c.sigma;
        const double exact = std::exp(-0.5 * z * z) / (c.sigma * std::sqrt(2 * std::numbers::pi));
        const Distribution::Normal<float> dist(c.mu, c.sigma);
        const float member = dist.getProbability(c.val);
        // The tolerance is relative, so the density four sigmas out, about 1.3e-4, is checked as
        // strictly as a peak.
        EXPECT_NEAR(member, exact, 1e-6 * exact);
        EXPECT_EQ(member, Distribution::Normal<float>::getProbability(c.mu, c.sigma, c.val));
    }
}

} // namespace
