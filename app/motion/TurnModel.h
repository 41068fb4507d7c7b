#pragma once

// TurnEvaluation, in its simple form, as an entry of the evaluation's list.

#include "app/motion/TurnEvaluation.h"
#include "app/particles/SensorModel.h"

class TurnModel : public SensorModel {
public:
    TurnEvaluation evaluation;

    const char* name() const override { return "turn"; }
    bool byPosition() const override { return false; }
    bool prepare(const MyObservation&) override { return true; }

    double score(const MyState& state, const MyObservation& obs) const override {
        return evaluation.getProbability(state, obs.turn, true);
    }
};
