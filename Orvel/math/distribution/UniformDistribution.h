#pragma once

// Double-precision uniform distribution on [min, max) of the toolkit. It seeds
// itself from the system's random device, so its draws differ between runs
// until setSeed() is called. The object carries a Mersenne Twister state of
// several kilobytes: build it once and keep it.

#include <random>

namespace Orvel {

class UniformDistribution {
private:
    std::random_device rd;
    std::mt19937 gen;
    std::uniform_real_distribution<double> dist;

public:
    UniformDistribution(const double min, const double max) : rd("default"), gen(rd()), dist(min, max) {}

    void setSeed(const long seed) {
        gen.seed(static_cast<std::mt19937::result_type>(seed));
        dist.reset();
    }

    double draw() { return dist(gen); }
};

} // namespace Orvel
