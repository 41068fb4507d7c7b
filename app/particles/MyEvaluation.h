#pragma once

// The filter's observation model: each particle's weight is the product of
// independent per-sensor likelihoods, each of which can be switched off. The
// per-sensor formulas live with the sensor models; this component fixes which
// models are asked, in which order, with which part of the observation, and
// clears the step and turn accumulators once all particles are weighted.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/motion/StepEvaluation.h"
#include "app/motion/TurnEvaluation.h"
#include "app/particles/MyObservation.h"
#include "app/particles/MyState.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/radio/WiFiEvaluation.h"

#include <vector>

class MyEvaluation : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    WiFiEvaluation wifiEval;
    BeaconEvaluation beaconEval;
    BarometerEvaluation barometerEval;
    StepEvaluation stepEval;
    TurnEvaluation turnEval;

    bool useWifi = true;
    bool useStep = true;
    bool useTurn = true;
    bool useBaro = true;
    bool useIB = true;

    MyEvaluation() = default;

    void setUsage(const bool useWifi, const bool useStep, const bool useTurn, const bool useBaro,
                  const bool useIB) {
        this->useWifi = useWifi;
        this->useStep = useStep;
        this->useTurn = useTurn;
        this->useBaro = useBaro;
        this->useIB = useIB;
    }

    // Assigns every particle's weight afresh and returns their sum. The step
    // and turn accumulators behind `obs.step` and `obs.turn` are set back to
    // zero afterwards, ready for the next update.
    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        // The scan is prepared once per update, not per particle.
        wifiEval.nextObservation(obs.wifi);

        double sum = 0;
        for (Orvel::Particle<MyState>& p : particles) {
            double weight = 1.0;
            if (useWifi) weight *= wifiEval.getProbability(p.state, obs);
            if (useBaro && obs.barometer != nullptr)
                weight *= barometerEval.getProbability(p.state, obs.barometer);
            if (useIB) weight *= beaconEval.getProbability(p.state, obs);
            if (useStep) weight *= stepEval.getProbability(p.state, obs.step);
            if (useTurn) weight *= turnEval.getProbability(p.state, obs.turn, true);
            p.weight = weight;
            sum += weight;
        }

        // Without an accumulator there is nothing to clear.
        if (obs.step != nullptr) obs.step->steps = 0;
        if (obs.turn != nullptr) {
            obs.turn->delta_heading = 0;
            obs.turn->delta_motion = 0;
        }

        return sum;
    }
};
