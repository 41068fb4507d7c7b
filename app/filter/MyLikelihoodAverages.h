#pragma once

// Watches how well the particles explain the observations: wraps the filter's
// evaluation, passes every call through unchanged, and keeps the mean particle
// likelihood of each update (the evaluation's weight sum before the filter
// normalises it, over the particle count) in a short- and a long-term
// exponential average. Their ratio is the adaptive recovery's signal: a mean
// likelihood falling well below its long-run level means the cloud has lost
// the walker. This is the w_fast / w_slow pair of augmented Monte Carlo
// localisation (S. Thrun, W. Burgard, D. Fox: Probabilistic Robotics, MIT
// Press 2005, chapter 8, Augmented_MCL).
//
// Unlike the book's averages, which start at 0, both start at the first mean
// likelihood: from 0 the long-term average needs about 1 / slow_rate updates,
// longer than a walk, to reach its level, and until then hides every collapse.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

class MyLikelihoodAverages : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    using Evaluation = Orvel::ParticleFilterEvaluation<MyState, MyObservation>;

    // Each update moves the short-term average by fastRate and the long-term
    // one by slowRate of the way to the update's mean likelihood;
    // 0 < slowRate < fastRate <= 1. `inner` must not be null.
    MyLikelihoodAverages(std::unique_ptr<Evaluation> inner, const double fastRate, const double slowRate)
        : inner(std::move(inner)), fastRate(fastRate), slowRate(slowRate) {
        Assert::isNotNull(this->inner.get(), "the likelihood averages need an evaluation to watch");
        Assert::isTrue(slowRate > 0 && slowRate < fastRate && fastRate <= 1,
                       "the averaging rates must satisfy 0 < slow rate < fast rate <= 1");
    }

    // The inner evaluation's weights and sum. A sum that is not positive and
    // finite (the update fails on it) leaves the averages as they were.
    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        const double sum = inner->evaluation(particles, obs);
        if (sum > 0 && std::isfinite(sum)) {
            const double mean = sum / static_cast<double>(particles.size());
            if (!started) {
                shortTerm = mean;
                longTerm = mean;
                started = true;
            } else {
                shortTerm += fastRate * (mean - shortTerm);
                longTerm += slowRate * (mean - longTerm);
            }
        }
        return sum;
    }

    double getShortTerm() const { return shortTerm; }
    double getLongTerm() const { return longTerm; }

    // max(0, 1 - short-term / long-term average): 0 while the likelihood
    // holds its level or rises, towards 1 as it collapses; 0 before any average.
    double collapse() const {
        if (!(longTerm > 0)) return 0;
        return std::max(0.0, 1.0 - shortTerm / longTerm);
    }

    // The evaluation watched, e.g. to ask it why an update failed.
    const Evaluation& getInner() const { return *inner; }

private:
    std::unique_ptr<Evaluation> inner;
    double fastRate;
    double slowRate;
    bool started = false;
    double shortTerm = 0;
    double longTerm = 0;
};
