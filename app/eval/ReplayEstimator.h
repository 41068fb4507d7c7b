#pragma once

// An estimate made per update without the particle filter: a baseline
// replayed on the same records, scored and reported like the filter's
// estimate, so that a report can list it beside filter methods.

#include "app/observation/MyObservation.h"
#include "app/particles/MyControl.h"
#include "positioning/geo/Point3.h"

class ReplayEstimator {
public:
    virtual ~ReplayEstimator() = default;

    // The estimate of one update, in cm. The step and turn accumulators of
    // `obs` hold what was detected since the previous update, and `ctrl` is
    // the control the filter would get; the estimator clears the
    // accumulators afterwards, as the filter's evaluation does, so that the
    // next update counts only its own steps and turns.
    virtual Point3 update(const MyControl& ctrl, MyObservation& obs) = 0;
};
