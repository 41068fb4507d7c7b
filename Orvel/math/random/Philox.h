#pragma once

// Counter-based random numbers: Philox4x32-10 of Salmon, Moraes, Dror and
// Shaw ("Parallel random numbers: as easy as 1, 2, 3", SC 2011). A block of
// four 32-bit words is a pure function of a 128-bit counter and a 64-bit key,
// so any number of independent streams can be read in any order, on any
// thread, and always give the same numbers: nothing is carried from one draw
// to the next but the counter.
//
// CounterStream is one such stream, keyed by a run seed and a purpose and
// counted by (update, particle, draw): the particle filter gives every
// particle its own stream in every update, so that a particle's draws do not
// depend on which thread moves it nor on the particles moved before it.
//
// Contract of a stream:
// - unit() takes two words (one block holds two units) and is uniform on
//   [0, 1) in steps of 2^-53;
// - normal() takes one whole block, which starts afresh, and is a standard
//   normal by the Box-Muller transform of its two units (cosine branch
//   only), so every normal draw costs the same count of blocks whatever came
//   before it;
// - a stream reads at most 2^32 blocks; the counter's words are (draw block,
//   particle, update, purpose), the key the two halves of the seed's
//   SplitMix64 hash.

#include "Orvel/math/random/Seeds.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace Orvel {

struct Philox4x32 {
    using Counter = std::array<uint32_t, 4>;
    using Key = std::array<uint32_t, 2>;

    static constexpr uint32_t MULTIPLIER_0 = 0xD2511F53u;
    static constexpr uint32_t MULTIPLIER_1 = 0xCD9E8D57u;
    // The Weyl increments of the key: the golden ratio and sqrt(3) - 1.
    static constexpr uint32_t WEYL_0 = 0x9E3779B9u;
    static constexpr uint32_t WEYL_1 = 0xBB67AE85u;

    // The ten-round block of counter `c` under key `k`.
    static constexpr Counter block(Counter c, Key k) {
        for (int round = 0; round < 10; ++round) {
            if (round > 0) {
                k[0] += WEYL_0;
                k[1] += WEYL_1;
            }
            const uint64_t p0 = static_cast<uint64_t>(MULTIPLIER_0) * c[0];
            const uint64_t p1 = static_cast<uint64_t>(MULTIPLIER_1) * c[2];
            c = Counter{static_cast<uint32_t>(p1 >> 32) ^ c[1] ^ k[0], static_cast<uint32_t>(p1),
                        static_cast<uint32_t>(p0 >> 32) ^ c[3] ^ k[1], static_cast<uint32_t>(p0)};
        }
        return c;
    }
};

class CounterStream {
public:
    // The stream of particle `particle` in update `update` for `purpose`
    // under the run seed `seed` (0 is a seed like any other here).
    CounterStream(const uint64_t seed, const uint32_t purpose, const uint32_t update, const uint32_t particle)
        : key(keyOf(seed)), counter{0, particle, update, purpose} {}

    // Uniform on [0, 1), in steps of 2^-53.
    double unit() {
        if (used == 4) refill();
        used += 2;
        return toUnit(words[used - 2], words[used - 1]);
    }

    // Standard normal.
    double normal() {
        refill();
        used = 4;
        const double u1 = toUnit(words[0], words[1]);
        const double u2 = toUnit(words[2], words[3]);
        // 1 - u1 lies in (0, 1]: the logarithm stays finite.
        return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

    // How many blocks the stream has read so far.
    uint32_t blocks() const { return counter[0]; }

private:
    static Philox4x32::Key keyOf(const uint64_t seed) {
        const uint64_t h = Seeds::splitmix64(seed);
        return {static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32)};
    }

    static double toUnit(const uint64_t hi, const uint64_t lo) {
        return static_cast<double>(((hi << 32) | lo) >> 11) * 0x1.0p-53;
    }

    void refill() {
        words = Philox4x32::block(counter, key);
        ++counter[0];
        used = 0;
    }

    Philox4x32::Key key;
    Philox4x32::Counter counter;
    Philox4x32::Counter words{};
    // Words of `words` already handed out; 4: none left.
    unsigned used = 4;
};

} // namespace Orvel
