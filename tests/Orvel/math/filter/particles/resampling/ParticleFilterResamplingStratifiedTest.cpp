/*
 * Checks the scheme that splits the scaled weight total of n particles into n strata of length 1
 * and draws one point in each. A second engine with the same seed rebuilds the points, and a long
 * double search over the running sums names the particle each must copy. Further tests look at
 * what follows without knowing the points: bounds on the copies, their order, their long-run
 * average and their dependence on the seed.
 */
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingStratified.h"
#include "tests/Orvel/math/filter/particles/resampling/ResamplingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace resampling_test;
using Resampler = Orvel::ParticleFilterResamplingStratified<Id>;

TEST(ParticleFilterResamplingStratified, EverySeededPointCopiesTheParticleWhoseSpanHoldsIt) {
    for (const WeightSet& set : weightSets()) {
        SCOPED_TRACE(set.name);
        const std::size_t n = set.weights.size();
        const ScaledSums sums(set.weights);
        Resampler resampler(99);
        std::mt19937_64 reference(99);
        // The second round continues the engine's sequence, it is not re-seeded.
        for (int round = 0; round < 2; ++round) {
            Particles particles = makeParticles(set.weights);
            resampler.resample(particles);
            ASSERT_EQ(particles.size(), n);
            for (std::size_t k = 0; k < n; ++k) {
                // Reads the reference engine once per stratum, in rising order. One read more or
                // less would shift every later point, in the second round too.
                const long double point = static_cast<long double>(k) + offsetOf(reference, n);
                ASSERT_EQ(particles[k].state.id, sums.holding(point))
                    << "round " << round << ", stratum " << k;
                ASSERT_EQ(particles[k].weight, 1.0 / static_cast<double>(n));
            }
        }
    }
}

// A stratum wholly inside a span surely yields a copy, one that is only touched may yield one. A
// span of length 2 from 0.5 to 2.5 covers stratum 1 and touches 0 and 2, so it gets 1 to 3 copies.
TEST(ParticleFilterResamplingStratified, CopiesStayWithinOneOfFloorOrCeilOfTheExpectedCount) {
    for (const WeightSet& set : weightSets()) {
        SCOPED_TRACE(set.name);
        const std::vector<long double> e = expectedCounts(set.weights);
        Resampler resampler(5);
        for (int round = 0; round < 20; ++round) {
            Particles particles = makeParticles(set.weights);
            resampler.resample(particles);
            const std::vector<int> counts = countsOf(particles, set.weights.size());
            for (std::size_t i = 0; i < counts.size(); ++i) {
                ASSERT_GE(counts[i], std::floor(e[i]) - 1) << "particle " << i;
                ASSERT_LE(counts[i], std::ceil(e[i]) + 1) << "particle " << i;
                // The bounds above would still allow one copy here, but an empty span can hold no
                // point.
                if (set.weights[i] == 0) {
                    ASSERT_EQ(counts[i], 0) << "particle " << i;
                }
            }
            const std::vector<int> ids = idsOf(particles);
            ASSERT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "copies out of their originals' order";
        }
    }
}

TEST(ParticleFilterResamplingStratified, AverageCopiesFollowTheWeights) {
    // Expected counts 0.25, 1.5, 0, 0.75 and 2.5 of 5.
    const std::vector<double> weights = {0.05, 0.3, 0, 0.15, 0.5};
    const int rounds = 20000;
    std::vector<long> total(weights.size(), 0);
    Resampler resampler(3);
    for (int round = 0; round < rounds; ++round) {
        Particles particles = makeParticles(weights);
        resampler.resample(particles);
        const std::vector<int> counts = countsOf(particles, weights.size());
        for (std::size_t i = 0; i < counts.size(); ++i) total[i] += counts[i];
    }
    const double draws = static_cast<double>(rounds) * static_cast<double>(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // The spread of independent draws bounds that of stratified ones.
        const double sigma = std::sqrt(draws * weights[i] * (1 - weights[i]));
        // For weight 0.3 the target is 30000 of 100000 draws and sigma about 145. For weight 0
        // sigma is 0, so a single copy fails.
        EXPECT_NEAR(static_cast<double>(total[i]), draws * weights[i], 5 * sigma + 1e-9) << "particle " << i;
    }
}

TEST(ParticleFilterResamplingStratified, OneParticleWithAllTheWeightTakesEveryStratum) {
    // One resampler takes sets of 5, 1 and 4 particles in turn, so anything left over from a set
    // of another size would show.
    Resampler resampler(11);
    for (const std::vector<double>& weights : {std::vector<double>{0, 0, 2.5, 0, 0}, std::vector<double>{1},
                                               std::vector<double>{0, 0, 0, 1e-200}}) {
        const int heavy = static_cast<int>(
            std::find_if(weights.begin(), weights.end(), [](double w) { return w > 0; }) - weights.begin());
        for (int round = 0; round < 50; ++round) {
            Particles particles = makeParticles(weights);
            resampler.resample(particles);
            for (const auto& p : particles) ASSERT_EQ(p.state.id, heavy);
        }
    }
}

// Equal seeds must agree on all 200 draws. The third seed guards against a resampler that ignores
// its seed, which would pass the equality check alone.
TEST(ParticleFilterResamplingStratified, TheSeedAloneDecidesTheDraws) {
    const std::vector<double> weights = randomWeights(200, 3, true);
    Particles a = makeParticles(weights);
    Particles b = makeParticles(weights);
    Particles c = makeParticles(weights);
    Resampler first(17);
    Resampler second(17);
    Resampler other(18);
    first.resample(a);
    second.resample(b);
    other.resample(c);
    EXPECT_EQ(idsOf(a), idsOf(b));
    EXPECT_NE(idsOf(a), idsOf(c));
}

} // namespace
