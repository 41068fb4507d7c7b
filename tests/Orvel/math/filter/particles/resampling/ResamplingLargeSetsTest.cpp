// Resampling sets of the evaluation's size (7500), where a draw searches only
// between the answers for the boundaries of its part of the total: every
// choice must be the one of a plain linear scan over the running sums, for
// likelihood-like weights, runs of zeros, tiny totals and a total that is
// rounded up when the draw's range is taken in single precision, and draws
// beyond the last running sum.

#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Id {
    int id = -1;
};

using Particles = std::vector<Orvel::Particle<Id>>;

// The first particle of positive weight whose running sum reaches r; beyond
// the last running sum the particle that completes the total.
int referenceChoice(const std::vector<double>& weights, const double r) {
    double cum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        cum += weights[i];
        if (weights[i] > 0 && cum >= r) return static_cast<int>(i);
    }
    for (std::size_t i = weights.size(); i-- > 0;)
        if (weights[i] > 0) return static_cast<int>(i);
    return -1;
}

// Draws against `range` from the resampler's kind of engine and distribution.
int referenceDraw(const std::vector<double>& weights, const double range, std::minstd_rand& gen) {
    std::uniform_real_distribution<float> dist(0.0f, static_cast<float>(range));
    return referenceChoice(weights, dist(gen));
}

std::vector<double> likelihoods(const unsigned seed, const double scale) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> z(0.0, 3.0);
    std::vector<double> w(7500);
    for (double& v : w) {
        const double d = z(gen);
        v = scale * std::exp(-0.5 * d * d);
    }
    return w;
}

} // namespace

TEST(ResamplingLargeSets, EveryChoiceIsThatOfALinearScan) {
    std::vector<std::vector<double>> sets;
    sets.push_back(likelihoods(1, 1.0 / 7500));
    // the size of the evaluation's weights before normalising
    sets.push_back(likelihoods(2, 1e-30));
    std::vector<double> zeros = likelihoods(3, 1.0);
    for (std::size_t i = 0; i < 3000; ++i) zeros[i] = 0;
    for (std::size_t i = 4000; i < 7500; i += 2) zeros[i] = 0;
    sets.push_back(zeros);
    std::vector<double> one(7500, 0.0);
    one[5123] = 0.7;
    sets.push_back(one);
    // 0.1 has no exact float: the draws' range is rounded up above the total
    sets.push_back(std::vector<double>(7500, 0.1 / 7500));

    int beyond = 0;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        Orvel::ParticleFilterResamplingSimple<Id> resampler;
        std::minstd_rand reference(1234);
        double total = 0;
        for (const double w : sets[s]) total += w;
        for (int round = 0; round < 2; ++round) {
            Particles particles(sets[s].size());
            for (std::size_t i = 0; i < particles.size(); ++i) {
                particles[i].state.id = static_cast<int>(i);
                particles[i].weight = sets[s][i];
            }
            resampler.resample(particles);
            for (std::size_t i = 0; i < particles.size(); ++i) {
                ASSERT_EQ(referenceDraw(sets[s], total, reference), particles[i].state.id)
                    << "set " << s << ", round " << round << ", draw " << i;
            }
        }
        // Draws against twice the total: half of them lie beyond every running sum.
        for (int i = 0; i < 200; ++i) {
            const int want = referenceDraw(sets[s], 2 * total, reference);
            ASSERT_EQ(want, resampler.draw(2 * total).state.id) << "set " << s << ", draw " << i;
            beyond += (want == 7499 || want == 5123);
        }
    }
    EXPECT_GT(beyond, 300);
}
