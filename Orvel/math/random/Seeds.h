#pragma once

// Seeds of the random engines for a run seed, so that one number selects a
// whole reproducible run. Run seed 0 keeps every engine's own fixed seed: the
// defined evaluation draws what it always drew. Any other run seed s gives the
// engine with fixed seed d and stream number k the seed
//
//     splitmix64(s ^ splitmix64(d ^ (k << 32)))
//
// where splitmix64 is the output function of the SplitMix64 generator (add
// the golden-ratio increment 0x9E3779B97F4A7C15, then Stafford's "Mix13").
// Several engines share a fixed seed (1234 is common), so without the stream
// number they would draw the same sequence under every run seed. Each
// component names its engines' stream numbers next to them.

#include <cstdint>

namespace Orvel::Seeds {

constexpr uint64_t splitmix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The 64-bit seed of one engine; the fixed seed itself for run seed 0.
constexpr uint64_t mix(const uint64_t runSeed, const uint64_t fixedSeed, const uint32_t stream) {
    if (runSeed == 0) return fixedSeed;
    return splitmix64(runSeed ^ splitmix64(fixedSeed ^ (static_cast<uint64_t>(stream) << 32)));
}

// The seed of a std::minstd_rand, whose state lies in [1, 2^31 - 2]: the
// fixed seed for run seed 0, else the mix reduced into that range (any seed
// outside it would be reduced by the engine, and 0 would become 1).
constexpr uint32_t minstd(const uint64_t runSeed, const uint32_t fixedSeed, const uint32_t stream) {
    if (runSeed == 0) return fixedSeed;
    return static_cast<uint32_t>(1 + mix(runSeed, fixedSeed, stream) % 2147483646u);
}

} // namespace Orvel::Seeds
