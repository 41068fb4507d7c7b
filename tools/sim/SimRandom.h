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
    static SimRandom stream(const uint64_t seed, const std::string_view name) {
        // FNV-1a of the name, then one splitmix64 round so that similar names
        // and neighbouring seeds give unrelated engine states.
        uint64_t h = 1469598103934665603ull;
        for (const char c : name) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
        uint64_t z = seed ^ h;
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return SimRandom(z ^ (z >> 31));
    }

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
