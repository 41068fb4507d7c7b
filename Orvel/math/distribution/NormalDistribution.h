#pragma once

// Double-precision normal distribution of the toolkit. It seeds itself from the
// system's random device, so its draws differ between runs until setSeed() is
// called. The object carries a Mersenne Twister state of several kilobytes:
// build it once and keep it. The static density is what the sensor models use.

#include <cmath>
#include <numbers>
#include <random>

namespace Orvel {

class NormalDistribution {
private:
    const double mu;
    const double sigma;
    // Normalising factor of the density.
    const double _a;

    std::random_device rd;
    std::mt19937 gen;
    std::normal_distribution<double> dist;

public:
    NormalDistribution(const double mu, const double sigma)
        : mu(mu), sigma(sigma), _a(1.0 / (std::sqrt(2.0 * std::numbers::pi) * sigma)), rd("default"),
          gen(rd()), dist(mu, sigma) {}

    // Later draws depend on the seed only: the distribution's cached second
    // sample from the previous seed is discarded as well.
    void setSeed(const long seed) {
        gen.seed(static_cast<std::mt19937::result_type>(seed));
        dist.reset();
    }

    double draw() { return dist(gen); }

    static double getProbability(const double mu, const double sigma, const double val) {
        const double z = (val - mu) / sigma;
        return std::exp(-0.5 * z * z) / (std::sqrt(2.0 * std::numbers::pi) * sigma);
    }
};

} // namespace Orvel
