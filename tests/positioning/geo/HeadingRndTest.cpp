// Heading::rnd draws from one process-wide generator, so this executable
// holds nothing else that draws from it.

#include "positioning/geo/Heading.h"

#include <gtest/gtest.h>

#include <random>

// The reference engine is the Lehmer generator the headings are drawn from.
static_assert(std::minstd_rand::multiplier == 48271);
static_assert(std::minstd_rand::increment == 0);
static_assert(std::minstd_rand::modulus == 2147483647);

TEST(HeadingRnd, FollowsTheFixedSeedSequence) {
    std::minstd_rand gen(1234);
    std::uniform_real_distribution<float> dist(0.0f, 6.2831855f);

    for (int i = 0; i < 20000; ++i) {
        const float expected = dist(gen);
        const float rad = Heading::rnd().getRAD();
        ASSERT_EQ(rad, expected) << "draw " << i;
        ASSERT_GE(rad, 0.0f);
        ASSERT_LT(rad, 6.2831855f);
    }
}
