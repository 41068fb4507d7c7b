#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "Orvel/os/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct DrawState {
    // Counted from every thread that copies.
    static inline std::atomic<int> copies = 0;

    int id = -1;

    DrawState() = default;
    explicit DrawState(const int id) : id(id) {}
    DrawState(const DrawState& o) : id(o.id) { ++copies; }
    DrawState& operator=(const DrawState& o) {
        id = o.id;
        ++copies;
        return *this;
    }
};

using Resampler = Orvel::ParticleFilterResamplingSimple<DrawState>;
using Particles = std::vector<Orvel::Particle<DrawState>>;

// Particle i gets id i and the i-th weight.
Particles makeParticles(const std::vector<double>& weights) {
    Particles particles;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        particles.emplace_back(DrawState(static_cast<int>(i)), weights[i]);
    }
    return particles;
}

std::vector<int> idsOf(const Particles& particles) {
    std::vector<int> ids;
    for (const auto& p : particles) ids.push_back(p.state.id);
    return ids;
}

// Multinomial draws by linear search over the running sums, from the same kind
// of engine and distribution: the first particle of positive weight whose
// running sum reaches r.
std::vector<int> referenceDraws(const std::vector<double>& weights, std::minstd_rand& gen) {
    std::vector<double> cum;
    double total = 0;
    for (const double w : weights) cum.push_back(total += w);
    std::vector<int> ids;
    for (std::size_t n = 0; n < weights.size(); ++n) {
        std::uniform_real_distribution<float> dist(0.0f, static_cast<float>(total));
        const double r = dist(gen);
        int chosen = -1;
        for (std::size_t i = 0; i < weights.size() && chosen < 0; ++i) {
            if (weights[i] > 0 && cum[i] >= r) chosen = static_cast<int>(i);
        }
        ids.push_back(chosen);
    }
    return ids;
}

std::vector<double> randomWeights(const std::size_t count, const unsigned seed, const bool withZeros) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    std::vector<double> weights;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = (withZeros && i % 3 == 0) ? 0.0 : dist(gen);
        weights.push_back(w);
        sum += w;
    }
    for (double& w : weights) w /= sum;
    return weights;
}

TEST(ParticleFilterResamplingSimple, DrawsMatchABruteForceMultinomialDrawFromTheSameSeed) {
    const std::vector<std::vector<double>> weightSets = {
        randomWeights(1000, 7, false),
        randomWeights(999, 8, true),
        {0.1, 0.2, 0.3, 0.4},
        // Not normalised: drawn against their own total.
        {2.0, 0.0, 5.0, 1.0, 0.0},
    };
    for (const auto& weights : weightSets) {
        SCOPED_TRACE(weights.size());
        Resampler resampler;
        std::minstd_rand reference(1234);
        // Two rounds: the second continues the engine's sequence, it is not re-seeded.
        for (int round = 0; round < 2; ++round) {
            Particles particles = makeParticles(weights);
            resampler.resample(particles);
            ASSERT_EQ(particles.size(), weights.size());
            EXPECT_EQ(idsOf(particles), referenceDraws(weights, reference)) << "round " << round;
            for (const auto& p : particles) EXPECT_EQ(p.weight, 1.0 / static_cast<double>(weights.size()));
        }
    }
}

TEST(ParticleFilterResamplingSimple, FrequenciesFollowTheWeights) {
    const std::vector<double> weights = {0.1, 0.2, 0.3, 0.4};
    const int rounds = 20000;
    std::vector<int> counts(weights.size(), 0);
    Resampler resampler;
    for (int round = 0; round < rounds; ++round) {
        Particles particles = makeParticles(weights);
        resampler.resample(particles);
        for (const auto& p : particles) ++counts[p.state.id];
    }
    const double draws = static_cast<double>(rounds) * static_cast<double>(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double expected = draws * weights[i];
        const double sigma = std::sqrt(draws * weights[i] * (1 - weights[i]));
        EXPECT_NEAR(counts[i], expected, 5 * sigma) << "particle " << i;
    }
}

TEST(ParticleFilterResamplingSimple, NeverDrawsAParticleOfWeightZero) {
    const std::vector<std::vector<double>> weightSets = {
        {0.5, 0.5, 0, 0},
        {0, 0, 1, 0},
        {0, 0.25, 0, 0.75},
        {1, 0, 0, 0, 0, 0},
    };
    for (const auto& weights : weightSets) {
        Resampler resampler;
        for (int round = 0; round < 500; ++round) {
            Particles particles = makeParticles(weights);
            resampler.resample(particles);
            for (const auto& p : particles) {
                ASSERT_GT(weights[p.state.id], 0) << "drew particle " << p.state.id;
                ASSERT_EQ(p.weight, 1.0 / static_cast<double>(weights.size()));
            }
        }
    }
}

TEST(ParticleFilterResamplingSimple, DrawStaysInsideTheSetAndOnPositiveWeights) {
    Resampler resampler;
    Particles particles = makeParticles({0.5, 0.5, 0, 0});
    resampler.resample(particles);

    // Against a total above the last running sum, about half the draws lie
    // beyond every particle; they go to the last particle of positive weight.
    int beyond = 0;
    for (int i = 0; i < 1000; ++i) {
        const int id = resampler.draw(2.0).state.id;
        ASSERT_TRUE(id == 0 || id == 1) << id;
        if (id == 1) ++beyond;
    }
    EXPECT_GT(beyond, 600);

    // r = 0 with a leading run of zero weights goes to the first positive one.
    particles = makeParticles({0, 0, 1, 0});
    resampler.resample(particles);
    EXPECT_EQ(resampler.draw(0.0).state.id, 2);
}

TEST(ParticleFilterResamplingSimple, ResamplersBuiltOneAfterTheOtherChooseAlike) {
    const std::vector<double> weights = randomWeights(200, 3, true);
    Resampler first;
    Resampler second;
    Particles a = makeParticles(weights);
    Particles b = makeParticles(weights);
    first.resample(a);
    second.resample(b);
    EXPECT_EQ(idsOf(a), idsOf(b));
}

TEST(ParticleFilterResamplingSimple, ReusesItsScratchSetInsteadOfCopyingTheParticles) {
    const std::vector<double> weights = randomWeights(50, 5, false);
    Resampler resampler;
    Particles particles = makeParticles(weights);
    resampler.resample(particles);
    const auto* bufferA = particles.data();
    for (std::size_t i = 0; i < particles.size(); ++i) particles[i].weight = weights[i];
    resampler.resample(particles);
    const auto* bufferB = particles.data();

    for (int round = 0; round < 4; ++round) {
        for (std::size_t i = 0; i < particles.size(); ++i) particles[i].weight = weights[i];
        DrawState::copies = 0;
        resampler.resample(particles);
        // One copy per draw and none for the set itself; the two buffers alternate.
        EXPECT_EQ(DrawState::copies.load(), 50);
        EXPECT_EQ(particles.data(), round % 2 == 0 ? bufferA : bufferB);
    }
}

// A small set is copied on the caller's thread, a set of more than a
// megabyte on the threads; either way the draws are those of a resampler
// without threads, round after round, and every particle is copied once.
TEST(ParticleFilterResamplingSimple, CopiesOnThreadsDrawTheSameAsWithoutThreads) {
    const std::size_t large = 2 * (std::size_t{1} << 20) / sizeof(Orvel::Particle<DrawState>);
    const Orvel::Parallel parallel(4);
    for (const std::size_t count : {std::size_t{3000}, large}) {
        SCOPED_TRACE(count);
        const std::vector<double> weights = randomWeights(count, 11, true);
        Resampler alone;
        Resampler onThreads;
        onThreads.setParallel(&parallel);
        for (int round = 0; round < 2; ++round) {
            Particles a = makeParticles(weights);
            Particles b = makeParticles(weights);
            alone.resample(a);
            DrawState::copies = 0;
            onThreads.resample(b);
            EXPECT_EQ(DrawState::copies.load(), static_cast<int>(count)) << "round " << round;
            EXPECT_EQ(idsOf(a), idsOf(b)) << "round " << round;
            for (const auto& p : b) ASSERT_EQ(p.weight, 1.0 / static_cast<double>(count));
        }
    }
}

} // namespace
