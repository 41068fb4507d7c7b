#pragma once

// Normal distribution of the positioning library: Orvel's NormalSampler over
// the minimal standard engine. Every object starts from the fixed seed 1234,
// so every run draws the same sequence.

#include "Orvel/math/distribution/NormalDistribution.h"

#include <cmath>
#include <numbers>
#include <random>

namespace Distribution {

template <typename T>
class Normal : public Orvel::NormalSampler<T, std::minstd_rand> {
private:
    const T mu;
    const T sigma;
    // Normalising factor of the density, computed in double.
    const T _a;

public:
    Normal(const T mu, const T sigma)
        : Orvel::NormalSampler<T, std::minstd_rand>(mu, sigma, 1234), mu(mu), sigma(sigma),
          _a(static_cast<T>(1.0 / (sigma * std::sqrt(2.0 * std::numbers::pi)))) {}

    // The density at val with this object's mean and sigma.
    T getProbability(const T val) const {
        const T z = (val - mu) / sigma;
        return std::exp(static_cast<T>(-0.5 * z * z)) * _a;
    }

    static T getProbability(const T mu, const T sigma, const T val) {
        const T a = static_cast<T>(1.0 / (sigma * std::sqrt(2.0 * std::numbers::pi)));
        const T z = (val - mu) / sigma;
        return std::exp(static_cast<T>(-0.5 * z * z)) * a;
    }
};

} // namespace Distribution
