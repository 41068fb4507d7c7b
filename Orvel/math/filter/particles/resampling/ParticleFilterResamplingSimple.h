#pragma once

// Multinomial resampling: draws a new set of the same size with replacement,
// each particle in proportion to its weight, and gives every drawn particle the
// equal weight 1/N. The engine is seeded once, so successive resamplings
// continue one reproducible sequence of draws.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterResampling.h"

#include <cstdint>
#include <random>
#include <vector>

namespace Orvel {

template <typename State>
class ParticleFilterResamplingSimple : public ParticleFilterResampling<State> {
private:
    // Set drawn from; kept between calls so its storage is reused.
    std::vector<Particle<State>> particlesCopy;

    std::minstd_rand gen;

public:
    ParticleFilterResamplingSimple() : gen(1234) {}

    // Weights must not be negative; they need not sum to 1.
    void resample(std::vector<Particle<State>>& particles) override {
        const uint32_t cnt = static_cast<uint32_t>(particles.size());
        const double equalWeight = 1.0 / cnt;

        // Swapping instead of copying: particlesCopy now holds the set to draw
        // from, and particles holds cnt slots to be overwritten.
        particlesCopy.resize(cnt);
        particlesCopy.swap(particles);

        double cumWeight = 0;
        for (Particle<State>& p : particlesCopy) {
            cumWeight += p.weight;
            p.weight = cumWeight;
        }

        for (uint32_t i = 0; i < cnt; ++i) {
            particles[i] = draw(cumWeight);
            particles[i].weight = equalWeight;
        }
    }

    // One particle of particlesCopy, which must not be empty and whose weights
    // must already be cumulative with cumWeight as the total. A particle of
    // weight 0 is never returned unless every weight is 0.
    Particle<State>& draw(const double cumWeight) {
        std::uniform_real_distribution<float> dist(0.0f, static_cast<float>(cumWeight));
        const double r = dist(gen);

        const std::size_t idx = firstReaching(r);
        if (idx < particlesCopy.size()) return particlesCopy[idx];

        // r is drawn in single precision against a total summed in double and may
        // lie above the last cumulative weight: take the particle that completes
        // the total, which is the last one of positive weight.
        const std::size_t last = firstReaching(particlesCopy.back().weight);
        return particlesCopy[last < particlesCopy.size() ? last : particlesCopy.size() - 1];
    }

private:
    // Index of the first particle whose cumulative weight is not less than r,
    // skipping a leading run of zero weights (which r = 0 would otherwise hit);
    // the size of the set if there is none.
    std::size_t firstReaching(const double r) const {
        std::size_t lo = 0;
        std::size_t hi = particlesCopy.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const double w = particlesCopy[mid].weight;
            if (w < r || w <= 0) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }
};

} // namespace Orvel
