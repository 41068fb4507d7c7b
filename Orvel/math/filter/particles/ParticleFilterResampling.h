#pragma once

// Draws a new, equally weighted particle set from the weighted one.

#include "Orvel/math/filter/particles/Particle.h"

#include <vector>

namespace Orvel {

template <typename State>
class ParticleFilterResampling {
public:
    virtual ~ParticleFilterResampling() = default;

    // Replaces the set in place with one of the same size.
    virtual void resample(std::vector<Particle<State>>& particles) = 0;
};

} // namespace Orvel
