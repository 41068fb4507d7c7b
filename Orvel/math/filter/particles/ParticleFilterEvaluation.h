#pragma once

// Weights the particles against an observation.

#include "Orvel/math/filter/particles/Particle.h"

#include <vector>

namespace Orvel {

template <typename State, typename Observation>
class ParticleFilterEvaluation {
public:
    virtual ~ParticleFilterEvaluation() = default;

    // Assigns every particle's weight afresh (not multiplied into the previous
    // one) and returns the sum of the assigned weights; the filter normalises by it.
    virtual double evaluation(std::vector<Particle<State>>& particles, const Observation& observation) = 0;
};

} // namespace Orvel
