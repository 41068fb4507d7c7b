#pragma once

// One weighted hypothesis of the particle filter. The weight is 0 until the
// first evaluation and sums to 1 over the set once the filter has normalised.

namespace Orvel {

template <typename State>
struct Particle {
    State state;
    double weight;

    Particle() : state(), weight(0) {}
    Particle(const State& state, const double weight) : state(state), weight(weight) {}
};

} // namespace Orvel
