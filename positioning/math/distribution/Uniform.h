#pragma once

// Uniform distribution on [min, max) of the positioning library. Every object
// starts from the fixed seed 1234, so every run draws the same sequence.

#include <random>

namespace Distribution {

template <typename T>
class Uniform {
private:
    std::minstd_rand gen;
    std::uniform_real_distribution<T> dist;

public:
    Uniform(const T min, const T max) : gen(1234), dist(min, max) {}

    T draw() { return dist(gen); }
};

} // namespace Distribution
