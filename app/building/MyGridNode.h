#pragma once

// The grid node of the evaluation: position and links plus the importance
// that steers the control-driven walker. Every walkable 20 cm cell of the
// building is one of these, so the record is kept small.

#include "positioning/grid/GridNode.h"
#include "positioning/grid/GridPoint.h"

struct MyGridNode : public GridNode, public GridPoint {
    // Kept for the defined evaluation's API, as cnt is: nothing in the
    // evaluation reads or changes them.
    float distToTarget = 1.0f;

    // Written by GridImportance, raised to the fifth power by the walker.
    float imp = 1.0f;

    int cnt = 0;

    MyGridNode(const float x_cm, const float y_cm, const float z_cm)
        : GridNode(), GridPoint(x_cm, y_cm, z_cm) {}
};

static_assert(sizeof(MyGridNode) <= 72, "a grid node record must stay within 72 bytes");
