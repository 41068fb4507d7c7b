#pragma once

// Random source of the walk simulator. A recording must come out byte for byte
// the same for the same seed, so the engine is seeded explicitly and uniform
// and normal numbers are made here from the engine's raw output instead of
// through the standard distributions, whose algorithms differ between
// libraries. Every part of the simulation draws from its own stream, derived
// from the seed and the part's name: changing the noise of one sensor leaves
// the route, the timing and the other sensors unchanged.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string_view>

namespace sim {

class SimRandom {
public:
    explicit SimRandom(const uint64_t seed) : engine(seed) {}

    // The independent stream `name` of the simulation seeded with `seed`.
    static SimRandom stream(uint64_t seed, const std::string_view name);

    uint64_t bits() { return engine(); }

    // Uniform in [0, 1), 53 random bits.
    double uniform01() { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }

    double uniform(const double lo, const double hi) { return lo + (hi - lo) * uniform01(); }

    // Uniform integer in [lo, hi].
    int uniformInt(const int lo, const int hi) {
        const double span = static_cast<double>(hi) - lo + 1.0;
        const int v = lo + static_cast<int>(std::floor(uniform01() * span));
        return v > hi ? hi : v;
    }

    bool chance(const double p) { return uniform01() < p; }

    // Box-Muller; the second value of each pair is kept for the next call.
    double normal(const double mean, const double sd) {
        if (hasSpare) {
            hasSpare = false;
            return mean + sd * spare;
        }
        const double u1 = 1.0 - uniform01(); // (0, 1]: the logarithm stays finite
        const double u2 = uniform01();
        const double r = std::sqrt(-2.0 * std::log(u1));
        const double a = 2.0 * std::numbers::pi * u2;
        spare = r * std::sin(a);
        hasSpare = true;
        return mean + sd * r * std::cos(a);
    }

private:
    std::mt19937_64 engine;
    bool hasSpare = false;
    double spare = 0.0;
};

} // namespace sim
