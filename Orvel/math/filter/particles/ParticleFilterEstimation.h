#pragma once

// Reduces the weighted particle set to one state, the filter's estimate.

#include "Orvel/math/filter/particles/Particle.h"

#include <vector>

namespace Orvel {

template <typename State>
class ParticleFilterEstimation {
public:
    virtual ~ParticleFilterEstimation() = default;

    virtual State estimate(std::vector<Particle<State>>& particles) = 0;
};

} // namespace Orvel
