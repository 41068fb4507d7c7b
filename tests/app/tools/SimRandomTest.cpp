// The simulator's random source: reproducible streams, independent of each
// other, with the right distributions.

#include "tools/sim/SimRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using sim::SimRandom;

// Compares short runs of raw draws to show that a stream depends on its seed and its name alone,
// then checks the distributions on large samples from fixed seeds, so that a result never varies
// between runs.
std::vector<uint64_t> draws(SimRandom r, const int n = 8) {
    std::vector<uint64_t> res;
    for (int i = 0; i < n; ++i) res.push_back(r.bits());
    return res;
}

TEST(SimRandom, StreamsAreReproducibleAndIndependent) {
    EXPECT_EQ(draws(SimRandom::stream(1, "wifi")), draws(SimRandom::stream(1, "wifi")));
    // The names differ in their last letter only, which must be enough to separate the streams.
    EXPECT_NE(draws(SimRandom::stream(1, "wifi")), draws(SimRandom::stream(1, "wifs")));
    EXPECT_NE(draws(SimRandom::stream(1, "wifi")), draws(SimRandom::stream(2, "wifi")));
    // the raw engine is the standard's mt19937_64, whose sequence is fixed
    EXPECT_EQ(SimRandom(5489).bits(), 14514284786278117030ull);
}

TEST(SimRandom, UniformAndIntegerDrawsStayInRange) {
    SimRandom r(3);
    std::vector<int> seen(4, 0);
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        const double u = r.uniform(2.0, 3.0);
        ASSERT_GE(u, 2.0);
        ASSERT_LT(u, 3.0);
        sum += u;
        const int k = r.uniformInt(1, 4);
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 4);
        ++seen[k - 1];
    }
    EXPECT_NEAR(sum / 20000, 2.5, 0.01);
    // 20000 draws over four values give 5000 each; the standard deviation is about 61, so 300 is a
    // wide margin.
    for (const int s : seen) EXPECT_NEAR(s, 5000, 300);
}

TEST(SimRandom, NormalHasTheRequestedMeanAndSpread) {
    SimRandom r(4);
    double sum = 0, sq = 0;
    int within1 = 0;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        const double v = r.normal(-80.0, 5.0);
        sum += v;
        sq += v * v;
        within1 += std::abs(v + 80.0) < 5.0;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, -80.0, 0.1);
    // Spread as the root of the mean square less the squared mean.
    EXPECT_NEAR(std::sqrt(sq / n - mean * mean), 5.0, 0.1);
    EXPECT_NEAR(within1 / static_cast<double>(n), 0.6827, 0.01);
}

} // namespace
