#pragma once

// The barometer model: the Gaussian density of the observed pressure change
// for a particle whose own height change implies `state.hPa`. A density, not
// a probability: it exceeds 1 for a small sigma (about 3.99 at a perfect match
// with sigma 0.1).

#include "Orvel/math/distribution/NormalDistribution.h"
#include "app/observation/BarometerObservation.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"

class BarometerEvaluation {
public:
    // The defined model's standard deviation, hPa.
    static constexpr float DEFINED_SIGMA_hPa = 0.1f;

    explicit BarometerEvaluation(const float barometerSigma = DEFINED_SIGMA_hPa)
        : barometerSigma(barometerSigma) {}

    // Standard deviation in hPa; a NaN stops the run at the first score.
    float barometerSigma;

    // `obs` must not be null. A NaN result or input stops the run.
    double getProbability(const MyState& state, const BarometerObservation* obs) const {
        const double barometerProbability =
            Orvel::NormalDistribution::getProbability(state.hPa, barometerSigma, obs->hpa);
        Assert::isTrue(barometerProbability == barometerProbability,
                       "barometerProbability == barometerProbability");
        Assert::isTrue(state.hPa == state.hPa, "state.hPa == state.hPa");
        Assert::isTrue(obs->hpa == obs->hpa, "obs->hpa == obs->hpa");
        return barometerProbability;
    }
};
