#pragma once

// Small walkable grids for the filter's motion tests: storeys as square
// patches of 20 cm cells with eight-neighbour links, and a ramp of 20 cm
// steps up and over between two of them.

#include "app/building/MyGridNode.h"
#include "positioning/grid/Grid.h"

#include <cstdlib>

// A square patch of n × n nodes at (x0 + 20i, y0 + 20j, z_cm), linked to all
// eight neighbours.
inline void addPatch(Grid<MyGridNode>& grid, const int x0, const int y0, const int z_cm, const int n) {
    const int first = grid.getNumNodes();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            grid.add(MyGridNode(static_cast<float>(x0 + 20 * i), static_cast<float>(y0 + 20 * j),
                                static_cast<float>(z_cm)));
        }
    }
    for (int a = 0; a < n * n; ++a) {
        for (int b = a + 1; b < n * n; ++b) {
            const int di = std::abs(a / n - b / n);
            const int dj = std::abs(a % n - b % n);
            if (di <= 1 && dj <= 1) grid.connectBiDir(first + a, first + b);
        }
    }
}

// Storey 0 at z 0 with x in [0, 180], storey 1 at z 400 with x in [580, 760],
// both with y in [0, 180], joined by a ramp along y = 100 that rises 20 cm
// per 20 cm from (180, 100, 0) to (580, 100, 400).
inline void buildTwoStoreys(Grid<MyGridNode>& grid) {
    addPatch(grid, 0, 0, 0, 10);
    addPatch(grid, 580, 0, 400, 10);
    int prev = grid.getNodePtrFor(GridPoint(180, 100, 0))->getIdx();
    for (int k = 1; k < 20; ++k) {
        const int idx =
            grid.add(MyGridNode(static_cast<float>(180 + 20 * k), 100, static_cast<float>(20 * k)));
        grid.connectBiDir(prev, idx);
        prev = idx;
    }
    grid.connectBiDir(prev, grid.getNodePtrFor(GridPoint(580, 100, 400))->getIdx());
}
