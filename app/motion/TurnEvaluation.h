#pragma once

// The turn model. Turns steer the particles through the transition only; as
// an observation they are neutral.

#include "app/observation/TurnObservation.h"
#include "app/particles/MyState.h"

class TurnEvaluation {
public:
    // 1.0 for any state and observation, whatever `simple`; `obs` may be null.
    double getProbability(const MyState& state, const TurnObservation* obs, const bool simple) const {
        (void)state;
        (void)obs;
        (void)simple;
        return 1.0;
    }
};
