#pragma once

// Where one particle stands on the walkable grid: the node, the walking
// direction and the bookkeeping of the random-heading walker. A plain value:
// it points into the grid but owns nothing, so the grid must be complete and
// frozen before the first state points at one of its nodes.

#include "positioning/geo/Heading.h"
#include "positioning/geo/Point3.h"

template <typename T>
struct GridWalkState {
    // Null marks a failed walk.
    const T* node;

    // Radians in [0, 2π).
    Heading heading;

    // Accumulated by the random-heading walker; NaN after a control-driven walk.
    float headingChange_rad;
    float distanceWalked_m;

    // Carried along unchanged by the walkers.
    Point3 avg;

    GridWalkState() : node(nullptr), heading(0.0f), headingChange_rad(0), distanceWalked_m(0), avg() {}

    GridWalkState(const T* node, const Heading heading)
        : node(node), heading(heading), headingChange_rad(0), distanceWalked_m(0), avg() {}
};
