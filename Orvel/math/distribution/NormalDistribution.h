#pragma once

// The normal distribution of the project: one sampler, NormalSampler, and the
// two ways it is set up. Orvel::NormalDistribution, the toolkit's, draws in
// double precision from a Mersenne Twister that seeds itself from the system's
// random device, so its draws differ between runs until setSeed() is called;
// the engine's state takes several kilobytes: build it once and keep it. Its
// static density is what the sensor models use. Distribution::Normal
// (positioning/math/distribution/Normal.h) is the sampler over the minimal
// standard engine seeded 1234. The two densities stay apart: they divide and
// multiply in a different order, and the pinned results depend on both.

#include <cmath>
#include <numbers>
#include <random>

namespace Orvel {

// Draws of std::normal_distribution<T>(mu, sigma) over Engine.
template <typename T, typename Engine>
class NormalSampler {
public:
    NormalSampler(const T mu, const T sigma, const typename Engine::result_type seed)
        : gen(seed), dist(mu, sigma) {}

    // Later draws depend on the seed only: the distribution's cached second
    // sample from the previous seed is discarded as well.
    void setSeed(const long seed) {
        gen.seed(static_cast<typename Engine::result_type>(seed));
        dist.reset();
    }

    T draw() { return dist(gen); }

private:
    Engine gen;
    std::normal_distribution<T> dist;
};

class NormalDistribution : public NormalSampler<double, std::mt19937> {
public:
    NormalDistribution(const double mu, const double sigma)
        : NormalSampler(mu, sigma, std::random_device("default")()) {}

    static double getProbability(const double mu, const double sigma, const double val) {
        const double z = (val - mu) / sigma;
        return std::exp(-0.5 * z * z) / (std::sqrt(2.0 * std::numbers::pi) * sigma);
    }
};

} // namespace Orvel
