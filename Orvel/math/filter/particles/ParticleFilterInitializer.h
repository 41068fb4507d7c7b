#pragma once

// Places the particles once, when the filter is constructed.

#include "Orvel/math/filter/particles/Particle.h"

#include <vector>

namespace Orvel {

template <typename State>
class ParticleFilterInitializer {
public:
    virtual ~ParticleFilterInitializer() = default;

    // Sets the state of every particle in place; the set keeps its size.
    virtual void initialize(std::vector<Particle<State>>& particles) = 0;
};

} // namespace Orvel
