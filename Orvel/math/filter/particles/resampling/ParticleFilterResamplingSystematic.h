#pragma once

// Systematic resampling: one offset u drawn uniformly from [0, 1) places N
// equally spaced points u, u + 1, ..., u + N - 1 over the set's running
// weight sums scaled to span [0, N), and each point copies the particle whose
// span holds it. A particle expected to be copied e = N·w/Σw times therefore
// gets floor(e) or ceil(e) copies whatever the offset, which keeps far more of
// the set's diversity than independent draws do. Every copy gets the weight
// 1/N; copies come out in the order of their originals. O(N): one pass for
// the sums, one over them with the points.
//
// Reproducible: the offset is the top bits of one output of a
// std::mt19937_64 seeded with the constructor's seed, as many as the running
// sums have fraction bits (40 up to 255 particles, one fewer for every
// doubling beyond), so the same seed repeats the same offsets on every
// platform.

#include "Orvel/math/distribution/SeededDraws.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterResampling.h"
#include "Orvel/math/filter/particles/resampling/ResamplingCumulativeWeights.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvel {

template <typename State>
class ParticleFilterResamplingSystematic : public ParticleFilterResampling<State> {
public:
    explicit ParticleFilterResamplingSystematic(const uint64_t seed) : gen(seed) {}

    // Weights must be finite and not negative with a positive sum; they need
    // not be normalised. Otherwise an Exception, with the set untouched.
    void resample(std::vector<Particle<State>>& particles) override {
        weights.take(particles, __PRETTY_FUNCTION__);
        copyAtOffset(particles, drawBits(gen, weights.getFractionBits()));
    }

    // What resample() does with a given offset in [0, 1) instead of a drawn
    // one; the offset is rounded down to the units of the running sums (and
    // one outside [0, 1) taken to the nearer end). No draw.
    void resampleWithOffset(std::vector<Particle<State>>& particles, const double offset) {
        weights.take(particles, __PRETTY_FUNCTION__);
        const double inRange = offset >= 0 ? std::min(offset, 1.0) : 0.0;
        const double units = std::floor(inRange * static_cast<double>(weights.one()));
        copyAtOffset(particles, std::min(static_cast<uint64_t>(units), weights.one() - 1));
    }

private:
    ResamplingCumulativeWeights<State> weights;
    SeededEngine gen;

    // Point k lies at k·one + offset units.
    void copyAtOffset(std::vector<Particle<State>>& particles, const uint64_t offset) {
        const std::size_t n = weights.size();
        const uint64_t one = weights.one();
        std::size_t out = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // The points below the end of particle i's span: all of the
            // n points once i is the last particle of positive weight.
            const uint64_t end = weights.end(i);
            const std::size_t below =
                end <= offset ? 0 : static_cast<std::size_t>((end - offset - 1) / one + 1);
            for (; out < below; ++out) weights.copy(particles, out, i);
        }
    }
};

} // namespace Orvel
