#pragma once

// What the latest update observed of the walker's height and gait: wraps the
// filter's evaluation, passes every call through unchanged, and keeps the
// update's time, its pressure change (if the barometer has produced one) and
// whether a step was counted since the update before. The storey change reads
// it after the resampling, which sees no observation. The steps are taken
// before the inner evaluation, which resets the step count once it has
// weighted them.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MyPressureWatch : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    using Evaluation = Orvel::ParticleFilterEvaluation<MyState, MyObservation>;

    struct Moment {
        // the newest log record applied, ms
        uint64_t ts = 0;
        // the observed pressure change since the start; none before the first
        std::optional<double> hPa;
        bool stepped = false;
    };

    // `inner` must not be null.
    explicit MyPressureWatch(std::unique_ptr<Evaluation> inner) : inner(std::move(inner)) {
        Assert::isNotNull(this->inner.get(), "the pressure watch needs an evaluation to pass through");
    }

    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        latest.ts = obs.latestSensorDataTS;
        latest.hPa = obs.barometer == nullptr ? std::nullopt : std::optional<double>(obs.barometer->hpa);
        latest.stepped = obs.step != nullptr && obs.step->steps > 0;
        return inner->evaluation(particles, obs);
    }

    // The latest update's moment; all empty before the first update.
    const Moment& moment() const { return latest; }

    const Evaluation& getInner() const { return *inner; }

private:
    std::unique_ptr<Evaluation> inner;
    Moment latest;
};
