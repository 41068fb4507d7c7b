#pragma once

// Draws from a seeded std::mt19937_64 that come out the same on every
// platform. The engine's output sequence is fixed by the C++ standard, while
// the algorithms of std::uniform_real_distribution and
// std::uniform_int_distribution are each library's own; so the components
// that promise reproducible draws per seed build their values from the raw
// 64-bit outputs here instead.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace Orvel {

using SeededEngine = std::mt19937_64;

// The top `bits` (1 to 64) bits of one output: uniform on [0, 2^bits).
inline uint64_t drawBits(SeededEngine& gen, const unsigned bits) {
    return gen() >> (64 - bits);
}

// Uniform on [0, 1), in steps of 2^-53.
inline double drawUnit(SeededEngine& gen) {
    return static_cast<double>(drawBits(gen, 53)) * 0x1.0p-53;
}

// Uniform on [0, n) for n > 0. The remainder's bias, below n / 2^64, is far
// below anything a run could show.
inline uint64_t drawBelow(SeededEngine& gen, const uint64_t n) {
    return gen() % n;
}

// Standard normal, by the Box-Muller transform of two uniform draws (the
// first moved to (0, 1] so that its logarithm is finite); unlike
// std::normal_distribution it keeps no second sample between calls.
inline double drawNormal(SeededEngine& gen) {
    const double u = 1.0 - drawUnit(gen);
    const double v = drawUnit(gen);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

} // namespace Orvel
