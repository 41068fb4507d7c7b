#include "tools/sim/SimRandom.h"

namespace sim {

SimRandom SimRandom::stream(const uint64_t seed, const std::string_view name) {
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

} // namespace sim
