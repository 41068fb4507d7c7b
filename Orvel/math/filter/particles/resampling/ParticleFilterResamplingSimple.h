#pragma once

// Multinomial resampling: draws a new set of the same size with replacement,
// each particle in proportion to its weight, and gives every drawn particle the
// equal weight 1/N. The engine is seeded once, so successive resamplings
// continue one reproducible sequence of draws.
//
// All the engine's points are drawn first, in order; then each is searched
// in the running sums and its particle copied, the search a few copies ahead
// so that the copy can be read into the cache in time: the drawn set lies
// scattered over the old one, and a particle is larger than a cache line.
// Search and copy may run on the threads of an Orvel::Parallel; the points,
// and so the result, stay the same.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterResampling.h"
#include "Orvel/os/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace Orvel {

template <typename State>
class ParticleFilterResamplingSimple : public ParticleFilterResampling<State> {
private:
    // Set drawn from; kept between calls so its storage is reused.
    std::vector<Particle<State>> particlesCopy;

    // The running sums of particlesCopy's weights once more, side by side:
    // the binary search of every draw reads them instead of whole particles.
    std::vector<double> cumWeights;

    // With no weight negative or NaN the running sums never decrease, and the
    // first sum reaching r grows with r. Then bucketStart[k] holds the answer
    // for k equal parts of the total, and a draw between two part boundaries
    // is searched only between their answers: the result is the same.
    static constexpr std::size_t NUM_BUCKETS = 1024;
    std::vector<std::size_t> bucketStart;
    double bucketWidth = 0;
    bool useBuckets = false;

    // The engine's point and the drawn index of every new particle.
    std::vector<double> points;
    std::vector<std::size_t> drawn;

    std::minstd_rand gen;

    const Parallel* parallel = nullptr;

    // Copies read ahead by this many: enough to cover a miss to memory at
    // the copy's pace, few enough to stay in the cache.
    static constexpr std::size_t PREFETCH_AHEAD = 8;
    static constexpr std::size_t PARTICLES_PER_RANGE = 1024;

    // The filter's normalisation and estimate have just read the whole set
    // on the caller's thread. A set that fits into one core's cache is
    // copied faster from there by that thread alone than by threads that
    // must fetch every particle from its cache first (at 7500 particles of
    // 80 bytes, 8 threads copied slower than one).
    static constexpr std::size_t SERIAL_COPY_BYTES = std::size_t{1} << 20;

public:
    ParticleFilterResamplingSimple() : gen(1234) {}

    // Copies on the threads of `parallel` (null: on the caller's thread), which must outlive this.
    void setParallel(const Parallel* parallel) { this->parallel = parallel; }

    // Weights must not be negative; they need not sum to 1.
    void resample(std::vector<Particle<State>>& particles) override {
        const uint32_t cnt = static_cast<uint32_t>(particles.size());
        const double equalWeight = 1.0 / cnt;

        // Swapping instead of copying: particlesCopy now holds the set to draw
        // from, and particles holds cnt slots to be overwritten.
        particlesCopy.resize(cnt);
        particlesCopy.swap(particles);

        cumWeights.resize(cnt);
        double cumWeight = 0;
        bool ascending = true;
        for (uint32_t i = 0; i < cnt; ++i) {
            ascending = ascending && particlesCopy[i].weight >= 0;
            cumWeight += particlesCopy[i].weight;
            particlesCopy[i].weight = cumWeight;
            cumWeights[i] = cumWeight;
        }
        indexBuckets(ascending, cumWeight);

        // The engine's numbers are drawn in order on this thread; the searches
        // for them, which cost more, run on the threads with the copy.
        points.resize(cnt);
        for (uint32_t i = 0; i < cnt; ++i) points[i] = drawPoint(cumWeight);
        drawn.resize(cnt);

        const auto copy = [&](const std::size_t begin, const std::size_t end, unsigned) {
            for (std::size_t i = begin; i < std::min(end, begin + PREFETCH_AHEAD); ++i)
                drawn[i] = indexOf(points[i]);
            for (std::size_t i = begin; i < end; ++i) {
                if (i + PREFETCH_AHEAD < end) {
                    drawn[i + PREFETCH_AHEAD] = indexOf(points[i + PREFETCH_AHEAD]);
                    __builtin_prefetch(&particlesCopy[drawn[i + PREFETCH_AHEAD]]);
                }
                particles[i] = particlesCopy[drawn[i]];
                particles[i].weight = equalWeight;
            }
        };
        if (parallel != nullptr && cnt * sizeof(Particle<State>) > SERIAL_COPY_BYTES) {
            parallel->forRanges(cnt, PARTICLES_PER_RANGE, copy);
        } else {
            copy(0, cnt, 0);
        }
    }

    // One particle of particlesCopy, which must not be empty and whose weights
    // must already be cumulative with cumWeight as the total. A particle of
    // weight 0 is never returned unless every weight is 0.
    Particle<State>& draw(const double cumWeight) { return particlesCopy[drawIndex(cumWeight)]; }

    // The index in particlesCopy of what draw() returns.
    std::size_t drawIndex(const double cumWeight) { return indexOf(drawPoint(cumWeight)); }

private:
    // The engine's next point in [0, cumWeight), in single precision.
    double drawPoint(const double cumWeight) {
        std::uniform_real_distribution<float> dist(0.0f, static_cast<float>(cumWeight));
        return dist(gen);
    }

    // The particle whose running sum first reaches r.
    std::size_t indexOf(const double r) const {
        const std::size_t idx = find(r);
        if (idx < particlesCopy.size()) return idx;

        // r is drawn in single precision against a total summed in double and may
        // lie above the last cumulative weight: take the particle that completes
        // the total, which is the last one of positive weight.
        const std::size_t last = find(particlesCopy.back().weight);
        return last < particlesCopy.size() ? last : particlesCopy.size() - 1;
    }

    void indexBuckets(const bool ascending, const double total) {
        useBuckets = ascending && total > 0 && std::isfinite(total) && cumWeights.size() > NUM_BUCKETS;
        if (!useBuckets) return;
        bucketWidth = total / NUM_BUCKETS;
        bucketStart.resize(NUM_BUCKETS + 1);
        for (std::size_t k = 0; k <= NUM_BUCKETS; ++k)
            bucketStart[k] = firstReaching(boundary(k), 0, cumWeights.size());
    }

    double boundary(const std::size_t k) const { return static_cast<double>(k) * bucketWidth; }

    // firstReaching(r) over the whole set.
    std::size_t find(const double r) const {
        if (!useBuckets || !(r >= 0)) return firstReaching(r, 0, cumWeights.size());
        // The quotient may be off by one either way; the boundaries decide.
        const double q = r / bucketWidth;
        std::size_t k = q < static_cast<double>(NUM_BUCKETS) ? static_cast<std::size_t>(q) : NUM_BUCKETS;
        while (k > 0 && boundary(k) > r) --k;
        while (k < NUM_BUCKETS && boundary(k + 1) < r) ++k;
        const std::size_t hi = (k < NUM_BUCKETS) ? bucketStart[k + 1] : cumWeights.size();
        return firstReaching(r, bucketStart[k], hi);
    }

    // Index of the first particle in [lo, hi) whose cumulative weight is not
    // less than r, skipping a leading run of zero weights (which r = 0 would
    // otherwise hit); hi if there is none.
    std::size_t firstReaching(const double r, std::size_t lo, std::size_t hi) const {
        // The comparison selects the half instead of branching on it: a
        // random draw defeats the branch predictor at every step.
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const double w = cumWeights[mid];
            // all ones when the search goes on to the right of mid
            const std::size_t right = std::size_t{0} - static_cast<std::size_t>((w < r) | (w <= 0));
            lo = ((mid + 1) & right) | (lo & ~right);
            hi = (hi & right) | (mid & ~right);
        }
        return lo;
    }
};

} // namespace Orvel
