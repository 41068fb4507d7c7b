#pragma once

// What the tests of the systematic and stratified schemes share: particles
// that carry their index as state, weight sets, and the brute-force view of
// a resampling (the running sums in long double, a linear scan for the
// particle whose span holds a point).

#include "Orvel/math/filter/particles/Particle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace resampling_test {

struct Id {
    int id = -1;
};

using Particles = std::vector<Orvel::Particle<Id>>;

// Particle i gets id i and the i-th weight.
inline Particles makeParticles(const std::vector<double>& weights) {
    Particles particles(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        particles[i].state.id = static_cast<int>(i);
        particles[i].weight = weights[i];
    }
    return particles;
}

inline std::vector<int> idsOf(const Particles& particles) {
    std::vector<int> ids;
    for (const auto& p : particles) ids.push_back(p.state.id);
    return ids;
}

// How often each of `n` originals was copied.
inline std::vector<int> countsOf(const Particles& particles, const std::size_t n) {
    std::vector<int> counts(n, 0);
    for (const auto& p : particles) ++counts.at(static_cast<std::size_t>(p.state.id));
    return counts;
}

// Uniform in [0, scale), every third one 0 if asked.
inline std::vector<double> randomWeights(const std::size_t count, const unsigned seed, const bool withZeros,
                                         const double scale = 1.0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(0.0, scale);
    std::vector<double> weights(count);
    for (std::size_t i = 0; i < count; ++i) weights[i] = (withZeros && i % 3 == 0) ? 0.0 : dist(gen);
    return weights;
}

// Likelihood-like: a few particles carry most of the mass, many next to none.
inline std::vector<double> peakedWeights(const std::size_t count, const unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> z(0.0, 4.0);
    std::vector<double> weights(count);
    for (double& w : weights) {
        const double d = z(gen);
        w = std::exp(-0.5 * d * d);
    }
    return weights;
}

struct WeightSet {
    const char* name;
    std::vector<double> weights;
};

// Sets whose copies both schemes must get right: sizes from 1 to 7500, runs
// of zeros, totals near both ends of a double's range, whole numbers.
inline std::vector<WeightSet> weightSets() {
    return {
        {"uniform random", randomWeights(1000, 7, false)},
        {"with zeros", randomWeights(999, 8, true)},
        {"peaked", peakedWeights(7500, 9)},
        {"tiny total", randomWeights(300, 10, true, 1e-300)},
        {"huge weights", randomWeights(300, 11, false, 1e305)},
        {"four", {0.1, 0.2, 0.3, 0.4}},
        {"whole numbers", {2.0, 0.0, 5.0, 1.0, 0.0, 0.0, 2.0}},
        {"one holds all", {0, 0, 0.3, 0, 0}},
        {"zeros at both ends", {0, 0, 1, 3, 0, 4, 0, 0}},
        {"a single particle", {0.5}},
    };
}

// N·w_i / Σw for every particle.
inline std::vector<long double> expectedCounts(const std::vector<double>& weights) {
    long double total = 0;
    for (const double w : weights) total += w;
    std::vector<long double> e;
    for (const double w : weights) e.push_back(static_cast<long double>(weights.size()) * w / total);
    return e;
}

// The running sums in long double, scaled to span [0, N).
class ScaledSums {
public:
    explicit ScaledSums(const std::vector<double>& weights) {
        long double total = 0;
        for (const double w : weights) total += w;
        long double cum = 0;
        for (const double w : weights) {
            cum += w;
            sums.push_back(cum / total * static_cast<long double>(weights.size()));
        }
    }

    // The particle whose span holds `point`: the first whose running sum exceeds it.
    int holding(const long double point) const {
        return static_cast<int>(std::upper_bound(sums.begin(), sums.end(), point) - sums.begin());
    }

private:
    std::vector<long double> sums;
};

// The offset of a point within its stratum as the schemes take it from
// their engine for a set of n particles: the top 48 - b bits of one output
// for a count of b bits, at most 40.
inline long double offsetOf(std::mt19937_64& gen, const std::size_t n) {
    const unsigned bits = std::min(40u, 48u - static_cast<unsigned>(std::bit_width(n)));
    return static_cast<long double>(gen() >> (64 - bits)) / static_cast<long double>(uint64_t{1} << bits);
}

} // namespace resampling_test
