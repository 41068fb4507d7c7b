/*
 * Compares seeded uniform draws with std::mt19937 and std::uniform_real_distribution for the same
 * seed and range, and checks that unseeded objects differ.
 */
#include "Orvel/math/distribution/UniformDistribution.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<double> drawsOf(Orvel::UniformDistribution& dist, const int count) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) values.push_back(dist.draw());
    return values;
}

TEST(UniformDistribution, SeededDrawsAreThoseOfTheMersenneTwister) {
    Orvel::UniformDistribution dist(-2.0, 3.0);
    // Draws before seeding show that setSeed starts the sequence afresh whatever came before.
    drawsOf(dist, 2);
    dist.setSeed(1234);

    std::mt19937 gen(1234);
    std::uniform_real_distribution<double> ref(-2.0, 3.0);
    for (const double v : drawsOf(dist, 25)) {
        EXPECT_EQ(v, ref(gen));
        EXPECT_GE(v, -2.0);
        // The range is half open: the lower bound may occur, the upper may not.
        EXPECT_LT(v, 3.0);
    }
}

TEST(UniformDistribution, UnseededObjectsSeedThemselvesDifferently) {
    Orvel::UniformDistribution a(0.0, 1.0);
    Orvel::UniformDistribution b(0.0, 1.0);
    EXPECT_NE(drawsOf(a, 4), drawsOf(b, 4));
}

} // namespace
