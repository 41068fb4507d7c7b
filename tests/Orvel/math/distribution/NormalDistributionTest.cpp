/*
 * Pins seeded draws to the sequence that std::mt19937 and std::normal_distribution give for the
 * same seed, and the density function to fixed values. Objects that were never seeded must differ
 * from each other.
 */
#include "Orvel/math/distribution/NormalDistribution.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// One distribution object serves all draws, since std::normal_distribution may carry state from
// one draw to the next.
std::vector<double> reference(const unsigned seed, const double mu, const double sigma, const int count) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(mu, sigma);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) values.push_back(dist(gen));
    return values;
}

std::vector<double> drawsOf(Orvel::NormalDistribution& dist, const int count) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) values.push_back(dist.draw());
    return values;
}

TEST(NormalDistribution, SeededDrawsAreThoseOfTheMersenneTwister) {
    Orvel::NormalDistribution dist(1.0, 0.3);
    dist.setSeed(1234);
    EXPECT_EQ(drawsOf(dist, 25), reference(1234, 1.0, 0.3, 25));
}

TEST(NormalDistribution, ReseedingRestartsTheSequenceAfterAnOddNumberOfDraws) {
    Orvel::NormalDistribution dist(0.0, 0.1);
    dist.setSeed(5678);
    // Normal values are commonly generated in pairs, so an odd count can leave one stored.
    // Reseeding must drop it too, or the next sequence would begin with a stale value.
    drawsOf(dist, 3);
    dist.setSeed(5678);
    EXPECT_EQ(drawsOf(dist, 6), reference(5678, 0.0, 0.1, 6));
}

TEST(NormalDistribution, UnseededObjectsSeedThemselvesDifferently) {
    Orvel::NormalDistribution a(0.0, 1.0);
    Orvel::NormalDistribution b(0.0, 1.0);
    EXPECT_NE(drawsOf(a, 4), drawsOf(b, 4));
}

TEST(NormalDistribution, ProbabilityIsTheNormalDensity) {
    struct Case {
        double mu, sigma, val, density;
    };
    // For mu = 1, sigma = 2, val = 3 the value lies one sigma out: 0.24197 / 2 = 0.12099.
    const std::vector<Case> cases = {
        {0, 1, 0, 0.3989422804014327},
        {1, 2, 3, 0.12098536225957168},
        {-5, 0.5, -5.25, 0.704130653528599},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Orvel::NormalDistribution::getProbability(c.mu, c.sigma, c.val), c.density)
            << c.mu << " " << c.sigma << " " << c.val;
    }
}

} // namespace
