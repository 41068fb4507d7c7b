#pragma once

// A ground truth an evaluation scores its estimates against: where the
// walker was at any moment of the recording, and the moment an update's
// estimate is compared with. The truth is chosen for the run on the command
// line, never by a method: a method that could see it would be scored
// against what it was told.

#include "positioning/geo/Point3.h"

#include <cstdint>

class Truth {
public:
    virtual ~Truth() = default;

    // The log time, ms, at which the estimate of the update triggered by the
    // record at log time `updateTs` is scored.
    virtual double scoredTime_ms(uint64_t updateTs) const = 0;

    // Where the walker was at log time t_ms, cm; before the first and after
    // the last known moment the first and last position.
    virtual Point3 at(double t_ms) const = 0;

    // Whether the truth knows where the walker was at log time t_ms; an
    // update scored at a time it does not know is left unscored.
    virtual bool knows(double /*t_ms*/) const { return true; }
};
