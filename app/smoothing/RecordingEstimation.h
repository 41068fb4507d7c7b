#pragma once

// Hands the filter's normalised particle set to a smoother in every update.
// The filter calls its estimation exactly once per update, after normalising
// and before resampling: the only moment at which the weights the estimate
// rests on and the slots resampling will draw from are both at hand. So this
// estimation wraps the method's own one, returns its estimate unchanged, and
// records the set for the smoother. Wiring it in:
//
//   auto smoother = std::make_unique<Smoother>(method.smoothing);
//   pf->setEstimation(std::make_unique<RecordingEstimation>(std::move(estimator), *smoother));
//   report.smoothWith(*smoother);   // before report.writeCsvTo()
//   ... replay ...
//   report.finishSmoothing();       // before marking the CSV incomplete
//
// The smoother must outlive every update of the filter.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEstimation.h"
#include "app/particles/MyState.h"
#include "app/smoothing/Smoother.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class RecordingEstimation : public Orvel::ParticleFilterEstimation<MyState> {
public:
    RecordingEstimation(std::unique_ptr<Orvel::ParticleFilterEstimation<MyState>> estimation,
                        Smoother& smoother)
        : estimation(std::move(estimation)), smoother(smoother) {
        if (!this->estimation) throw std::logic_error("RecordingEstimation needs an estimation to wrap");
    }

    // Shares the smoother with whoever reads its history, so that it lives as long as either.
    RecordingEstimation(std::unique_ptr<Orvel::ParticleFilterEstimation<MyState>> estimation,
                        std::shared_ptr<Smoother> shared)
        : RecordingEstimation(std::move(estimation), *shared) {
        sharedSmoother = std::move(shared);
    }

    // An update whose weights the wrapped estimation refuses is not recorded.
    MyState estimate(std::vector<Orvel::Particle<MyState>>& particles) override {
        MyState est = estimation->estimate(particles);
        smoother.record(particles);
        return est;
    }

private:
    std::unique_ptr<Orvel::ParticleFilterEstimation<MyState>> estimation;
    Smoother& smoother;
    std::shared_ptr<Smoother> sharedSmoother;
};
