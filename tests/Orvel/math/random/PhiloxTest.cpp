// The counter-based generator against the published known-answer vectors of
// Philox4x32-10, and the particle streams built on it: reproducible, apart
// for every key, with the draw counts of their contract, and with the
// moments of the distributions they stand in for.

#include "Orvel/math/random/Philox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

using Orvel::CounterStream;
using Orvel::Philox4x32;

struct KnownAnswer {
    Philox4x32::Counter counter;
    Philox4x32::Key key;
    Philox4x32::Counter expected;
};

// Mean and variance of a sample.
struct Moments {
    double mean = 0;
    double variance = 0;
};

template <typename Draw>
Moments momentsOf(const int n, Draw draw) {
    double sum = 0;
    double sumSquares = 0;
    for (int i = 0; i < n; ++i) {
        const double v = draw();
        sum += v;
        sumSquares += v * v;
    }
    const double mean = sum / n;
    return {mean, sumSquares / n - mean * mean};
}

} // namespace

TEST(Philox4x32, givesThePublishedKnownAnswers) {
    // From the known-answer tests of Salmon et al.'s Random123 distribution.
    const std::vector<KnownAnswer> answers = {
        {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
        {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
         {0xffffffff, 0xffffffff},
         {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
        {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
         {0xa4093822, 0x299f31d0},
         {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
    };
    for (const KnownAnswer& a : answers) EXPECT_EQ(Philox4x32::block(a.counter, a.key), a.expected);
}

TEST(CounterStream, repeatsItsDrawsAndDiffersInEveryPartOfItsKey) {
    const auto firstDraws = [](CounterStream s) {
        std::vector<double> v;
        for (int i = 0; i < 6; ++i) v.push_back(i % 3 == 0 ? s.normal() : s.unit());
        return v;
    };
    const std::vector<double> base = firstDraws(CounterStream(7, 1, 3, 42));
    EXPECT_EQ(firstDraws(CounterStream(7, 1, 3, 42)), base);

    // Seed, purpose, update and particle each select another stream.
    std::set<std::vector<double>> seen = {base};
    for (const CounterStream& other :
         {CounterStream(8, 1, 3, 42), CounterStream(7, 2, 3, 42), CounterStream(7, 1, 4, 42),
          CounterStream(7, 1, 3, 43), CounterStream(0, 1, 3, 42), CounterStream(7, 1, 3, 0)}) {
        EXPECT_TRUE(seen.insert(firstDraws(other)).second);
    }
}

TEST(CounterStream, drawsTwoUnitsPerBlockAndAWholeBlockPerNormal) {
    CounterStream s(1, 1, 0, 0);
    EXPECT_EQ(s.blocks(), 0u);
    s.unit();
    EXPECT_EQ(s.blocks(), 1u);
    s.unit();
    EXPECT_EQ(s.blocks(), 1u);
    s.unit();
    EXPECT_EQ(s.blocks(), 2u);
    // A normal starts a block of its own even with half a block left.
    s.normal();
    EXPECT_EQ(s.blocks(), 3u);
    s.normal();
    EXPECT_EQ(s.blocks(), 4u);
    s.unit();
    EXPECT_EQ(s.blocks(), 5u);

    // Draws are a function of the position in the stream alone: the third
    // block's first unit is the same whatever drew the first two blocks.
    CounterStream a(1, 1, 0, 0);
    a.normal();
    a.normal();
    CounterStream b(1, 1, 0, 0);
    b.unit();
    b.unit();
    b.unit();
    b.unit();
    EXPECT_EQ(a.unit(), b.unit());
}

TEST(CounterStream, hasTheMomentsOfTheEnginesDistributions) {
    // What the particle streams replace: the walker's normal draws and the
    // uniform draws of its hops and restart heading.
    constexpr int N = 200000;
    std::minstd_rand engine(1234);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const Moments engineNormal = momentsOf(N, [&] { return normal(engine); });
    const Moments engineUnit = momentsOf(N, [&] { return uniform(engine); });

    // Particle after particle in one update, as the filter reads them.
    uint32_t particle = 0;
    const Moments streamNormal = momentsOf(N, [&] { return CounterStream(5, 1, 9, particle++).normal(); });
    particle = 0;
    const Moments streamUnit = momentsOf(N, [&] { return CounterStream(5, 1, 9, particle++).unit(); });
    // Draw after draw along one stream.
    CounterStream along(5, 1, 9, 0);
    const Moments alongNormal = momentsOf(N, [&] { return along.normal(); });

    // Five standard errors of the mean, and of the variance (sqrt(2/N) for
    // a standard normal, sqrt(1/(180 N)) for a unit uniform).
    const double meanTolNormal = 5 / std::sqrt(N);
    const double varTolNormal = 5 * std::sqrt(2.0 / N);
    for (const Moments& m : {engineNormal, streamNormal, alongNormal}) {
        EXPECT_NEAR(m.mean, 0.0, meanTolNormal);
        EXPECT_NEAR(m.variance, 1.0, varTolNormal);
    }
    EXPECT_NEAR(streamNormal.mean, engineNormal.mean, 2 * meanTolNormal);
    EXPECT_NEAR(streamNormal.variance, engineNormal.variance, 2 * varTolNormal);

    const double meanTolUnit = 5 * std::sqrt(1.0 / 12 / N);
    const double varTolUnit = 5 * std::sqrt(1.0 / 180 / N);
    for (const Moments& m : {engineUnit, streamUnit}) {
        EXPECT_NEAR(m.mean, 0.5, meanTolUnit);
        EXPECT_NEAR(m.variance, 1.0 / 12, varTolUnit);
    }
}

TEST(CounterStream, unitsFillTenEqualBinsEvenly) {
    // A chi-square test at 9 degrees of freedom; 27.9 is its 0.1 % point.
    constexpr int N = 100000;
    std::vector<int> bins(10, 0);
    for (uint32_t i = 0; i < N / 2; ++i) {
        CounterStream s(3, 1, 0, i);
        for (int k = 0; k < 2; ++k) {
            const double u = s.unit();
            ASSERT_GE(u, 0.0);
            ASSERT_LT(u, 1.0);
            ++bins[static_cast<size_t>(u * 10)];
        }
    }
    double chi2 = 0;
    for (const int b : bins) chi2 += (b - N / 10.0) * (b - N / 10.0) / (N / 10.0);
    EXPECT_LT(chi2, 27.9);
}
