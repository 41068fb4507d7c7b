#pragma once

// The step model. Steps move the particles through the transition only; as
// an observation they are neutral.

#include "app/observation/StepObservation.h"
#include "app/particles/MyState.h"

class StepEvaluation {
public:
    // 1.0 for any state and observation; `obs` may be null.
    double getProbability(const MyState& state, const StepObservation* obs) const {
        (void)state;
        (void)obs;
        return 1.0;
    }
};
