#pragma once

// Small grids for the walker tests, built directly on the container: a raster
// storey linked to its 8-neighbourhood in the same link order as the grid
// factory, and a corridor one node wide.

#include "positioning/grid/Grid.h"
#include "positioning/grid/GridNode.h"
#include "positioning/grid/GridPoint.h"
#include "positioning/grid/walk/GridWalkState.h"

#include <gtest/gtest.h>

#include <string>

struct WalkNode : public GridNode, public GridPoint {
    float imp = 1.0f;
    WalkNode(const float x_cm, const float y_cm, const float z_cm)
        : GridNode(), GridPoint(x_cm, y_cm, z_cm) {}
};

using WalkGrid = Grid<WalkNode>;

// nx by ny raster nodes from (0, 0) at height z_cm, spacing 20 cm.
inline void addRasterStorey(WalkGrid& grid, const int nx, const int ny, const float z_cm) {
    const int g = grid.getGridSize_cm();
    for (int x = 0; x < nx; ++x) {
        for (int y = 0; y < ny; ++y) grid.add(WalkNode(x * g, y * g, z_cm));
    }
    for (WalkNode& n : grid) {
        if (n.z_cm != z_cm) continue;
        for (int dx = -g; dx <= g; dx += g) {
            for (int dy = -g; dy <= g; dy += g) {
                if (dx == 0 && dy == 0) continue;
                const WalkNode* o = grid.getNodePtrFor(GridPoint(n.x_cm + dx, n.y_cm + dy, z_cm));
                if (o != nullptr) grid.connectUniDir(n, *o);
            }
        }
    }
}

// Nodes at x = 0, 20, ..., 20 (n - 1), y = 0, each linked to the previous and the next.
inline void addCorridor(WalkGrid& grid, const int n) {
    addRasterStorey(grid, n, 1, 0);
}

inline const WalkNode& nodeAt(const WalkGrid& grid, const float x_cm, const float y_cm,
                              const float z_cm = 0) {
    return grid.getNodeFor(GridPoint(x_cm, y_cm, z_cm));
}

// The message of the Exception thrown by f, or "" when nothing is thrown.
template <typename F>
std::string thrownMessage(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A corridor of 11 nodes along x, and walk states standing on it.
class Corridor : public ::testing::Test {
protected:
    WalkGrid grid{20};
    void SetUp() override { addCorridor(grid, 11); }
    GridWalkState<WalkNode> at(const float x_cm, const Heading h) const {
        return GridWalkState<WalkNode>(&nodeAt(grid, x_cm, 0), h);
    }
};
