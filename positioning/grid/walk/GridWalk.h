#pragma once

// The walker interface: moves one particle's state over the grid's links by a
// walked distance and a heading change. The filter's transition holds one
// walker for all particles and calls it once per particle and update.

#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkState.h"

template <typename T>
class GridWalk {
public:
    virtual ~GridWalk() = default;

    // distance_m in metres, headChange_rad in radians; the grid is only read.
    virtual GridWalkState<T> getDestination(Grid<T>& grid, const GridWalkState<T>& start, float distance_m,
                                            float headChange_rad) = 0;
};
