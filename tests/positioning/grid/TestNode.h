#pragma once

// The smallest node type the grid accepts, for tests of the positioning
// layer, which cannot use the evaluation's MyGridNode.

#include "positioning/grid/GridNode.h"
#include "positioning/grid/GridPoint.h"

struct TestNode : public GridNode, public GridPoint {
    TestNode(const float x_cm, const float y_cm, const float z_cm)
        : GridNode(), GridPoint(x_cm, y_cm, z_cm) {}
};
