/*
 * Plugs the neutral step likelihood into the evaluation's list: prepare accepts every observation,
 * and score passes on its step, null or not, and returns 1.0 for every particle.
 */
#pragma once

// StepEvaluation as an entry of the evaluation's list.

#include "app/motion/StepEvaluation.h"
#include "app/particles/SensorModel.h"

class StepModel : public SensorModel {
public:
    StepEvaluation evaluation;

    const char* name() const override { return "step"; }
    bool byPosition() const override { return false; }
    bool prepare(const MyObservation&) override { return true; }

    double score(const MyState& state, const MyObservation& obs) const override {
        return evaluation.getProbability(state, obs.step);
    }
};
