#pragma once

// The weighted mean of the particle set as the filter's estimate. State must
// provide a default constructor, += State, /= double and * double; the weights
// need not be normalised.

#include "Orvel/Exception.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEstimation.h"

#include <cmath>
#include <string>
#include <vector>

namespace Orvel {

template <typename State>
class ParticleFilterEstimationWeightedAverage : public ParticleFilterEstimation<State> {
public:
    ParticleFilterEstimationWeightedAverage() = default;

    State estimate(std::vector<Particle<State>>& particles) override {
        State est;
        double weightSum = 0;
        for (const Particle<State>& p : particles) {
            est += p.state * p.weight;
            weightSum += p.weight;
        }

        if (std::isnan(weightSum)) fail(__PRETTY_FUNCTION__, "the sum of particle weights is NaN!");
        if (weightSum == 0) fail(__PRETTY_FUNCTION__, "the sum of particle weights is null!");

        est /= weightSum;
        return est;
    }

private:
    [[noreturn]] static void fail(const char* signature, const char* text) {
        throw Exception(std::string("in:\t") + signature + "\nerror:\t" + text);
    }
};

} // namespace Orvel
