#pragma once

// Stratified resampling: [0, N) is cut into N strata of one copy each, and
// one point is drawn uniformly within every stratum, k + u_k, over the set's
// running weight sums scaled to span [0, N); each point copies the particle
// whose span holds it. A particle is copied N·w/Σw times on average, as with
// independent draws, but with a smaller spread: never more than one away
// from floor or ceil of that. Every copy gets the weight 1/N; copies come out
// in the order of their originals. O(N): one pass for the sums, one over
// them with the points, which come in ascending order.
//
// Reproducible: u_k is the top bits of the k-th output of a std::mt19937_64
// seeded with the constructor's seed, as many as the running sums have
// fraction bits (40 up to 255 particles, one fewer for every doubling
// beyond), and successive resamplings continue the sequence, so the same seed
// repeats the same draws on every platform.

#include "Orvel/math/distribution/SeededDraws.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterResampling.h"
#include "Orvel/math/filter/particles/resampling/ResamplingCumulativeWeights.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvel {

template <typename State>
class ParticleFilterResamplingStratified : public ParticleFilterResampling<State> {
public:
    explicit ParticleFilterResamplingStratified(const uint64_t seed) : gen(seed) {}

    // Weights must be finite and not negative with a positive sum; they need
    // not be normalised. Otherwise an Exception, with the set untouched.
    void resample(std::vector<Particle<State>>& particles) override {
        weights.take(particles, __PRETTY_FUNCTION__);
        const unsigned bits = weights.getFractionBits();
        std::size_t i = 0;
        for (std::size_t k = 0; k < weights.size(); ++k) {
            const uint64_t point = (static_cast<uint64_t>(k) << bits) + drawBits(gen, bits);
            // The last span ends at n·one, above every point.
            while (weights.end(i) <= point) ++i;
            weights.copy(particles, k, i);
        }
    }

private:
    ResamplingCumulativeWeights<State> weights;
    SeededEngine gen;
};

} // namespace Orvel
