#pragma once

// The square plan cell that one raster node stands for: the node's position
// plus and minus half the spacing in x and y.

#include "positioning/geo/BBox2.h"
#include "positioning/grid/GridPoint.h"

struct GridNodeBBox : public BBox2 {
    // The half spacing is an integer division: 20 gives 10, 25 gives 12.
    GridNodeBBox(const GridPoint& center, const int gridSize_cm)
        : BBox2(Point2(center.x_cm - gridSize_cm / 2, center.y_cm - gridSize_cm / 2),
                Point2(center.x_cm + gridSize_cm / 2, center.y_cm + gridSize_cm / 2)) {}
};
