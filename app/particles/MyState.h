#pragma once

// One particle's hypothesis: where it stands on the grid, where it stood
// before the last transition, and the pressure change its height change since
// the start implies. The arithmetic serves the weighted-average estimator and
// averages only the position and the pressure value.
//
// `parent` lets an offline smoother trace a particle's ancestry: resampling
// copies whole states, so a slot number stamped into every state just before
// resampling is, after it, the slot each particle was drawn from. Nothing
// else reads it; the arithmetic ignores it.

#include "app/building/MyGridNode.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/walk/GridWalkState.h"

#include <cstdint>

struct MyState {
    // Position of the particle's grid node after the last transition, cm.
    Point3 pCur;

    // Position before the last transition, cm.
    Point3 pOld;

    GridWalkState<MyGridNode> walkState;

    // Pressure change (hPa) implied by the height change since placement.
    double hPa = 0;

    // What this particle believes of the walker's own motion, when the method
    // lets particles carry it (MyTransition::carry): the factor of the
    // control's distance it walks, and the turn-rate bias of the gyroscope,
    // rad/s, it takes off the control's heading change. Otherwise 1 and 0,
    // never read. The arithmetic ignores both: the estimate is a position.
    float stepScale = 1.0f;
    float turnBias_radPerS = 0.0f;

    // Marks a particle without a known ancestor, e.g. one placed anew.
    static constexpr uint32_t NO_PARENT = UINT32_MAX;

    // The slot of the previous update's particle set this one descends from,
    // as stamped by the smoother; NO_PARENT unless one is recording.
    uint32_t parent = NO_PARENT;

    MyState() = default;

    // Adds position and pressure value; every other field stays untouched.
    MyState& operator+=(const MyState& o) {
        pCur += o.pCur;
        hPa += o.hPa;
        return *this;
    }

    // Divides position (in single precision) and pressure value.
    MyState& operator/=(const double d) {
        pCur /= static_cast<float>(d);
        hPa /= d;
        return *this;
    }

    // A copy with position (in single precision) and pressure value scaled.
    MyState operator*(const double d) const {
        MyState res = *this;
        res.pCur *= static_cast<float>(d);
        res.hPa *= d;
        return res;
    }
};
