#pragma once

// Generic sequential Monte Carlo filter over the application's state, control
// and observation types. It owns a fixed-size particle set and five pluggable
// components and only sequences them: transition, evaluation, normalisation,
// estimate, and resampling when the effective sample size drops below the
// threshold. The set is allocated once at construction; every step works on it
// in place.

#include "Orvel/Exception.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEstimation.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "Orvel/math/filter/particles/ParticleFilterInitializer.h"
#include "Orvel/math/filter/particles/ParticleFilterResampling.h"
#include "Orvel/math/filter/particles/ParticleFilterTransition.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Orvel {

template <typename State, typename Control, typename Observation>
class ParticleFilter {
private:
    std::vector<Particle<State>> particles;

    std::unique_ptr<ParticleFilterResampling<State>> resampler;
    std::unique_ptr<ParticleFilterEstimation<State>> estimation;
    std::unique_ptr<ParticleFilterTransition<State, Control>> transition;
    std::unique_ptr<ParticleFilterEvaluation<State, Observation>> evaluation;
    std::unique_ptr<ParticleFilterInitializer<State>> initializer;

    // Resample once neff < count * threshold.
    double nEffThresholdPercent;

public:
    // The particles are placed by the initializer before the constructor returns.
    ParticleFilter(const uint32_t numParticles, std::unique_ptr<ParticleFilterInitializer<State>> initializer)
        : nEffThresholdPercent(0.25) {
        particles.resize(numParticles);
        setInitializier(std::move(initializer));
        init();
    }

    void init() {
        if (!initializer)
            fail(__PRETTY_FUNCTION__, "initializer MUST not be null! call setInitializer() first!");
        initializer->initialize(particles);
    }

    void setInitializier(std::unique_ptr<ParticleFilterInitializer<State>> initializer) {
        if (!initializer) fail(__PRETTY_FUNCTION__, "setInitializer() MUST not be called with a nullptr!");
        this->initializer = std::move(initializer);
    }

    void setTransition(std::unique_ptr<ParticleFilterTransition<State, Control>> transition) {
        if (!transition) fail(__PRETTY_FUNCTION__, "setTransition() MUST not be called with a nullptr!");
        this->transition = std::move(transition);
    }

    void setEvaluation(std::unique_ptr<ParticleFilterEvaluation<State, Observation>> evaluation) {
        if (!evaluation) fail(__PRETTY_FUNCTION__, "setEvaluation() MUST not be called with a nullptr!");
        this->evaluation = std::move(evaluation);
    }

    // Hands the evaluation over, e.g. to wrap it and set the wrapper; the
    // filter cannot update until an evaluation is set again.
    std::unique_ptr<ParticleFilterEvaluation<State, Observation>> releaseEvaluation() {
        return std::move(evaluation);
    }

    void setResampling(std::unique_ptr<ParticleFilterResampling<State>> resampler) {
        if (!resampler) fail(__PRETTY_FUNCTION__, "setResampling() MUST not be called with a nullptr!");
        this->resampler = std::move(resampler);
    }

    void setEstimation(std::unique_ptr<ParticleFilterEstimation<State>> estimation) {
        if (!estimation) fail(__PRETTY_FUNCTION__, "setEstimation() MUST not be called with a nullptr!");
        this->estimation = std::move(estimation);
    }

    // As a fraction of the particle count, e.g. 0.25 or 1.0.
    void setNEffThreshold(const double thresholdPercent) { nEffThresholdPercent = thresholdPercent; }

    const std::vector<Particle<State>>& getParticles() const { return particles; }

    // Non-owning; the filter keeps ownership.
    ParticleFilterTransition<State, Control>* getTransition() { return transition.get(); }

    // Non-owning; the filter keeps ownership. Lets a caller ask its own
    // evaluation why an update failed.
    const ParticleFilterEvaluation<State, Observation>* getEvaluation() const { return evaluation.get(); }

    // One filter cycle. The estimate is taken from the normalised set before
    // any resampling of the same cycle.
    State update(const Control* control, const Observation& observation) {
        // All components are checked before any particle is touched.
        if (!resampler) fail(__PRETTY_FUNCTION__, "resampler MUST not be null! call setResampler() first!");
        if (!transition)
            fail(__PRETTY_FUNCTION__, "transition MUST not be null! call setTransition() first!");
        if (!evaluation)
            fail(__PRETTY_FUNCTION__, "evaluation MUST not be null! call setEvaluation() first!");
        if (!estimation)
            fail(__PRETTY_FUNCTION__, "estimation MUST not be null! call setEstimation() first!");

        transition->transition(particles, control);
        const double weightSum = evaluation->evaluation(particles, observation);
        const double neff = normalize(weightSum);
        State est = estimation->estimate(particles);
        if (static_cast<double>(particles.size()) * nEffThresholdPercent > neff)
            resampler->resample(particles);
        return est;
    }

    // Divides every weight by weightSum and returns the effective sample size
    // 1 / sum(w^2) of the normalised set: N for equal weights, 1 when one
    // particle holds all weight. A weightSum of 0 leaves NaN or infinite weights,
    // which the estimation then reports.
    double normalize(const double weightSum) {
        double sumSquared = 0;
        for (Particle<State>& p : particles) {
            p.weight /= weightSum;
            sumSquared += p.weight * p.weight;
        }
        return 1.0 / sumSquared;
    }

private:
    [[noreturn]] static void fail(const char* signature, const char* text) {
        throw Exception(std::string("in:\t") + signature + "\nerror:\t" + text);
    }
};

} // namespace Orvel
