#pragma once

// Sequential importance weights for a filter that does not resample in every
// update. The combined evaluation assigns every weight afresh, which is right
// when every update resamples (the defined threshold of 1.0): the weights are
// then all 1/N beforehand. With a lower threshold an update may keep its
// particle set, whose unequal weights hold the evidence of earlier updates;
// this decorator multiplies the new likelihoods into them instead of letting
// them be overwritten. A weight of 0 before the first update (a particle's
// initial weight) counts as 1.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "app/baro/AbsoluteBarometerModel.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyLikelihoodAverages.h"
#include "app/filter/MyPressureWatch.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyState.h"

#include <memory>
#include <utility>
#include <vector>

class MyWeightCarry : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    using Evaluation = Orvel::ParticleFilterEvaluation<MyState, MyObservation>;

    explicit MyWeightCarry(std::unique_ptr<Evaluation> inner) : inner(std::move(inner)) {}

    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        previous.resize(particles.size());
        for (size_t i = 0; i < particles.size(); ++i)
            previous[i] = particles[i].weight > 0 || started ? particles[i].weight : 1.0;
        started = true;
        inner->evaluation(particles, obs);
        double sum = 0;
        for (size_t i = 0; i < particles.size(); ++i) {
            particles[i].weight *= previous[i];
            sum += particles[i].weight;
        }
        return sum;
    }

    const Evaluation& getInner() const { return *inner; }

private:
    std::unique_ptr<Evaluation> inner;
    std::vector<double> previous;
    bool started = false;
};

// The combined evaluation inside `e`, looking through the decorators a method
// may wrap around it; null when there is none.
inline const MyEvaluation*
findMyEvaluation(const Orvel::ParticleFilterEvaluation<MyState, MyObservation>* e) {
    while (e != nullptr) {
        if (const auto* my = dynamic_cast<const MyEvaluation*>(e)) return my;
        if (const auto* carry = dynamic_cast<const MyWeightCarry*>(e)) {
            e = &carry->getInner();
        } else if (const auto* averages = dynamic_cast<const MyLikelihoodAverages*>(e)) {
            e = &averages->getInner();
        } else if (const auto* watch = dynamic_cast<const MyPressureWatch*>(e)) {
            e = &watch->getInner();
        } else if (const auto* following = dynamic_cast<const AbsoluteBarometerModel::Following*>(e)) {
            e = &following->getInner();
        } else {
            return nullptr;
        }
    }
    return nullptr;
}
