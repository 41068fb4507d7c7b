#pragma once

// Moves every particle by one time step according to the control.

#include "Orvel/math/filter/particles/Particle.h"

#include <vector>

namespace Orvel {

template <typename State, typename Control>
class ParticleFilterTransition {
public:
    virtual ~ParticleFilterTransition() = default;

    // Moves every particle in place; the set keeps its size.
    virtual void transition(std::vector<Particle<State>>& particles, const Control* control) = 0;
};

} // namespace Orvel
