// The running sums that the systematic and stratified schemes share, and the
// contracts the two schemes get from them: which weight sets they refuse and
// how, and what they do with no particles.

#include "Orvel/math/filter/particles/resampling/ResamplingCumulativeWeights.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingStratified.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSystematic.h"
#include "tests/Orvel/math/filter/particles/resampling/ResamplingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace resampling_test;

// Span ends are integers: one() is the number of units in a copy, and end(i) is where the span of
// particle i stops. A particle of weight 0 repeats the end before it, which leaves its span empty.
TEST(ResamplingCumulativeWeights, SpansAreWholeCopiesForEqualAndWholeNumberedShares) {
    // 40 fraction bits up to 255 particles.
    const uint64_t one = uint64_t{1} << 40;
    struct Case {
        const char* name;
        std::vector<double> weights;
        // Expected span ends in copies.
        std::vector<uint64_t> ends;
    };
    // In the second case 5 particles share a total of 5, so each unit of weight is one copy. In
    // the third, 6 particles share a total of 3 and the only positive weight takes all 6.
    const std::vector<Case> cases = {
        {"equal, not exact in binary", std::vector<double>(5, 0.1), {1, 2, 3, 4, 5}},
        {"whole numbers", {2, 0, 1, 0, 2}, {2, 2, 3, 3, 5}},
        {"zeros at both ends", {0, 0, 3, 0, 0, 0}, {0, 0, 6, 6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Particles particles = makeParticles(c.weights);
        Orvel::ResamplingCumulativeWeights<Id> weights;
        weights.take(particles, "test");
        ASSERT_EQ(weights.one(), one);
        ASSERT_EQ(weights.size(), c.weights.size());
        for (std::size_t i = 0; i < c.ends.size(); ++i) {
            // Exact on purpose: 0.1 + 0.1 + 0.1 is slightly above 0.3 in double, yet the third end
            // must be exactly 3 copies.
            EXPECT_EQ(weights.end(i), c.ends[i] * one) << "particle " << i;
            EXPECT_EQ(weights[i].state.id, static_cast<int>(i));
        }
        // The particles are now read through weights[i], but the caller's vector must still have
        // room for one copy per particle.
        EXPECT_EQ(particles.size(), c.weights.size());
    }
}

TEST(ResamplingCumulativeWeights, LongEqualRunsStayExactAndTheLastSpanEndsAtTheCount) {
    for (const std::size_t n : {std::size_t{7500}, std::size_t{100000}}) {
        Particles particles = makeParticles(std::vector<double>(n, 1.0 / static_cast<double>(n)));
        Orvel::ResamplingCumulativeWeights<Id> weights;
        weights.take(particles, "test");
        // The unit comes from one() because these sets are beyond the 255 particles up to which it
        // is known to be 2^40.
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(weights.end(i), (i + 1) * weights.one()) << i;
    }
    // A total so small that the units per weight overflow a double.
    Particles tiny = makeParticles({1e-300, 3e-300, 0, 0});
    Orvel::ResamplingCumulativeWeights<Id> weights;
    weights.take(tiny, "test");
    EXPECT_EQ(weights.end(0), weights.one());
    EXPECT_EQ(weights.end(1), 4 * weights.one());
    EXPECT_EQ(weights.end(3), 4 * weights.one());
}

// Holds nothing; it only lets each typed test run once per scheme. A scheme added to the list
// needs a constructor taking a seed and a resample that works on Particles.
template <typename Resampler>
class EqualWeightResampling : public ::testing::Test {};

using Schemes = ::testing::Types<Orvel::ParticleFilterResamplingSystematic<Id>,
                                 Orvel::ParticleFilterResamplingStratified<Id>>;
TYPED_TEST_SUITE(EqualWeightResampling, Schemes);

TYPED_TEST(EqualWeightResampling, RefusesWeightsItCannotScaleAndLeavesTheSetAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> weights;
        const char* text;
    };
    // The messages name the index of the offending weight. In the last case both weights are
    // finite and only their sum of 3e308 overflows, hence a text of its own.
    const std::vector<Case> cases = {
        {"negative",
         {0.5, -0.25, 0.75},
         "particle 1 has the weight -0.25; weights must be finite and not negative"},
        {"NaN", {0.5, 0.5, nan}, "particle 2 has the weight nan; weights must be finite and not negative"},
        {"infinite", {inf, 0.5}, "particle 0 has the weight inf; weights must be finite and not negative"},
        {"all zero", {0, 0, 0}, "the particle weights sum to 0"},
        {"overflowing sum", {1.5e308, 1.5e308}, "the particle weights sum to more than a double holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam resampler(1);
        Particles particles = makeParticles(c.weights);
        try {
            resampler.resample(particles);
            ADD_FAILURE() << "no exception";
        } catch (const Orvel::Exception& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("in:\t", 0), 0u) << what;
            // Only the method name is looked for, since the class in the signature differs between
            // the two schemes.
            EXPECT_NE(what.find("resample"), std::string::npos) << what;
            // The marker is 8 characters long, counting the newline and the tab; what follows must
            // be the message and nothing more.
            EXPECT_EQ(what.substr(what.find("\nerror:\t") + 8), c.text);
        }
        ASSERT_EQ(particles.size(), c.weights.size());
        // A refusal must leave ids and weights as they were, so the weights have to be judged
        // before the set is changed for good.
        for (std::size_t i = 0; i < particles.size(); ++i) {
            EXPECT_EQ(particles[i].state.id, static_cast<int>(i));
            // NaN is not equal to itself, so it is compared by kind and only the other weights by
            // value.
            EXPECT_EQ(std::isnan(particles[i].weight), std::isnan(c.weights[i]));
            if (!std::isnan(c.weights[i])) {
                EXPECT_EQ(particles[i].weight, c.weights[i]);
            }
        }
    }
}

// No particles is not an error, unlike particles whose weights are all 0. The same resampler must
// then work normally: 0, 1, 0 gives span ends 0, 3 and 3, so all three points fall to particle 1.
TYPED_TEST(EqualWeightResampling, AnEmptySetStaysEmptyAndTheNextOneIsResampled) {
    TypeParam resampler(1);
    Particles none;
    resampler.resample(none);
    EXPECT_TRUE(none.empty());
    Particles particles = makeParticles({0, 1, 0});
    resampler.resample(particles);
    EXPECT_EQ(idsOf(particles), (std::vector<int>{1, 1, 1}));
}

} // namespace
