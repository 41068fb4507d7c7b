/*
 * Checks the scheme that places n points one apart, all shifted by a single offset in [0, 1), and
 * copies the particle whose span holds each point. Copy counts are checked both for offsets passed
 * in through resampleWithOffset and for those resample takes from the seeded engine. Equal weights
 * are the strictest case, since every particle must then survive exactly once. A reference engine
 * with the same seed then confirms each single choice.
 */
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSystematic.h"
#include "tests/Orvel/math/filter/particles/resampling/ResamplingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

using namespace resampling_test;
using Resampler = Orvel::ParticleFilterResamplingSystematic<Id>;

// The edges of the offset's range and some between.
const std::vector<double> OFFSETS = {0.0, 1e-13, 0.25, 0.5, 0.75, 1 - 1e-12, 0x1.fffffffffffffp-1};

// The multiset of copies of a systematic resampling, with any offset.
void expectFloorOrCeilCopies(const std::vector<double>& weights, const Particles& particles) {
    ASSERT_EQ(particles.size(), weights.size());
    const std::vector<long double> e = expectedCounts(weights);
    const std::vector<int> counts = countsOf(particles, weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Points one apart hit a span of length 1.2 once or twice. With the weights 0.1, 0.2, 0.3,
        // 0.4, particle 2 spans 1.2 to 2.4: offset 0.5 puts only 1.5 inside, offset 0.25 puts 1.25
        // and 2.25 there. A whole expected count leaves no choice.
        ASSERT_TRUE(counts[i] == std::floor(e[i]) || counts[i] == std::ceil(e[i]))
            << "particle " << i << " copied " << counts[i] << " times, expected "
            << static_cast<double>(e[i]);
    }
    const std::vector<int> ids = idsOf(particles);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "copies out of their originals' order";
    for (const auto& p : particles) ASSERT_EQ(p.weight, 1.0 / static_cast<double>(weights.size()));
}

TEST(ParticleFilterResamplingSystematic, CopiesEveryParticleFloorOrCeilOfItsExpectedCountAtEveryOffset) {
    for (const WeightSet& set : weightSets()) {
        SCOPED_TRACE(set.name);
        Resampler resampler(42);
        for (const double offset : OFFSETS) {
            SCOPED_TRACE(offset);
            Particles particles = makeParticles(set.weights);
            // Offset 0 puts points on whole numbers, where a span may end. The largest offset is
            // the last double below 1: added to a k of 1 or more in double it rounds to k + 1, yet
            // the last point must still find a particle.
            resampler.resampleWithOffset(particles, offset);
            expectFloorOrCeilCopies(set.weights, particles);
        }
        for (int round = 0; round < 20; ++round) {
            Particles particles = makeParticles(set.weights);
            resampler.resample(particles);
            expectFloorOrCeilCopies(set.weights, particles);
        }
    }
}

// Particle i spans exactly [i, i + 1), so point k falls to particle k at any offset. An end
// slightly too low would lose a particle at offsets near 1, one slightly too high would repeat a
// particle at offset 0.
TEST(ParticleFilterResamplingSystematic, EqualWeightsKeepEveryParticleOnceAtEveryOffset) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{3}, std::size_t{7500}, std::size_t{100000}}) {
        // 1/N and 0.1/N have no exact double: their running sums round at every step.
        for (const double w : {1.0 / static_cast<double>(n), 0.1 / static_cast<double>(n)}) {
            SCOPED_TRACE(testing::Message() << n << " particles of weight " << w);
            std::vector<int> all(n);
            std::iota(all.begin(), all.end(), 0);
            Resampler resampler(7);
            for (const double offset : OFFSETS) {
                Particles particles = makeParticles(std::vector<double>(n, w));
                resampler.resampleWithOffset(particles, offset);
                ASSERT_EQ(idsOf(particles), all) << "offset " << offset;
            }
            Particles particles = makeParticles(std::vector<double>(n, w));
            resampler.resample(particles);
            ASSERT_EQ(idsOf(particles), all);
        }
    }
}

TEST(ParticleFilterResamplingSystematic, EveryPointOfTheSeededOffsetCopiesTheParticleWhoseSpanHoldsIt) {
    for (const WeightSet& set : weightSets()) {
        SCOPED_TRACE(set.name);
        const std::size_t n = set.weights.size();
        const ScaledSums sums(set.weights);
        Resampler resampler(2024);
        std::mt19937_64 reference(2024);
        // The second round continues the engine's sequence, it is not re-seeded.
        for (int round = 0; round < 2; ++round) {
            // Read once per round, before the loop over the points, because all n points share it;
            // the stratified scheme reads once per point.
            const long double u = offsetOf(reference, n);
            Particles particles = makeParticles(set.weights);
            resampler.resample(particles);
            for (std::size_t k = 0; k < n; ++k) {
                ASSERT_EQ(particles[k].state.id, sums.holding(static_cast<long double>(k) + u))
                    << "round " << round << ", point " << k;
            }
        }
    }
}

// The floors give out 6 of the 7 copies, so each resampling has one extra copy to place. The last
// particle gets it with chance 0.75, each of the five equal ones with 0.05.
TEST(ParticleFilterResamplingSystematic, TheSeedAloneDecidesTheOffsets) {
    // Expected counts 1.05 and 1.75: the offset decides which particles get a second copy.
    const std::vector<double> weights = {0.15, 0.15, 0.15, 0.15, 0.15, 0, 0.25};
    std::vector<std::vector<int>> bySeed[2];
    for (const uint64_t seed : {1u, 2u}) {
        for (int pass = 0; pass < 2; ++pass) {
            // A new resampler for each pass, so that only the seed can make the two passes agree.
            Resampler resampler(seed);
            std::vector<int> all;
            // Two seeds often place the extra copy alike in a single round; eight rounds strung
            // together tell them apart.
            for (int round = 0; round < 8; ++round) {
                Particles particles = makeParticles(weights);
                resampler.resample(particles);
                const std::vector<int> ids = idsOf(particles);
                all.insert(all.end(), ids.begin(), ids.end());
            }
            // The seeds 1 and 2 double as indices 0 and 1, so other seeds need another mapping.
            bySeed[seed - 1].push_back(all);
        }
    }
    EXPECT_EQ(bySeed[0][0], bySeed[0][1]);
    EXPECT_EQ(bySeed[1][0], bySeed[1][1]);
    EXPECT_NE(bySeed[0][0], bySeed[1][0]);
}

} // namespace
