#pragma once

// Normal distribution of the positioning library. Every object starts from the
// fixed seed 1234, so every run draws the same sequence.

#include <cmath>
#include <numbers>
#include <random>

namespace Distribution {

template <typename T>
class Normal {
private:
    const T mu;
    const T sigma;
    // Normalising factor of the density, computed in double.
    const T _a;

    std::minstd_rand gen;
    std::normal_distribution<T> dist;

public:
    Normal(const T mu, const T sigma)
        : mu(mu), sigma(sigma), _a(static_cast<T>(1.0 / (sigma * std::sqrt(2.0 * std::numbers::pi)))),
          gen(1234), dist(mu, sigma) {}

    // The density at val with this object's mean and sigma.
    T getProbability(const T val) const {
        const T z = (val - mu) / sigma;
        return std::exp(static_cast<T>(-0.5 * z * z)) * _a;
    }

    T draw() { return dist(gen); }

    static T getProbability(const T mu, const T sigma, const T val) {
        const T a = static_cast<T>(1.0 / (sigma * std::sqrt(2.0 * std::numbers::pi)));
        const T z = (val - mu) / sigma;
        return std::exp(static_cast<T>(-0.5 * z * z)) * a;
    }
};

} // namespace Distribution
