#pragma once

// Assembles the evaluation's walkable grid from the building: the four
// storeys, the stairs of the drawing, the three stairwells with a landing
// between every pair of storeys, trimming to what is reachable from the start
// position, and the importance of every node.
//
// The order is part of the result: every storey exists before the stairs that
// end on it, each stair line removes the cells it blocks as it is built, the
// trimming's compaction drops those cells and renumbers the grid, and the
// importance is annotated storey by storey from the lowest on the trimmed grid.

#include "app/Helper.h"
#include "positioning/floorplan/PlatformStair.h"
#include "positioning/floorplan/Stair.h"
#include "positioning/geo/BBox2.h"
#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridPoint.h"
#include "positioning/grid/factory/GridFactory.h"
#include "positioning/grid/factory/GridImportance.h"

namespace Helper {

// The stairwells of the building, in cm on the floorplan. Each has two
// parallel flights of 280 cm, from the storey below and from the storey above,
// ending on a landing between them; the same geometry repeats between every
// pair of consecutive storeys.
inline const PlatformStair psUpperLeft(Stair(Line2(1278, 4950, 1278, 5090), Point2(280, 0)),
                                       BBox2(Point2(1560, 4778), Point2(1730, 5128)),
                                       Stair(Line2(1278, 4790, 1278, 4930), Point2(280, 0)));
inline const PlatformStair psUpperRight(Stair(Line2(6758, 4950, 6758, 5090), Point2(-280, 0)),
                                        BBox2(Point2(6290, 4778), Point2(6500, 5098)),
                                        Stair(Line2(6758, 4790, 6758, 4930), Point2(-280, 0)));
inline const PlatformStair psLowerLeft(Stair(Line2(1510, 1148, 1650, 1148), Point2(0, -280)),
                                       BBox2(Point2(1510, 658), Point2(1820, 900)),
                                       Stair(Line2(1680, 1148, 1810, 1148), Point2(0, -280)));

// Where the trimming starts, on the lowest storey: only what is reachable from
// here stays in the grid.
inline constexpr float TRIM_START_X_cm = 300;
inline constexpr float TRIM_START_Y_cm = 300;

// Fills the empty grid. Fails with "element not found!" when no node stands at
// the trimming start (for example because a wall crosses that cell).
template <typename T>
void buildTheGrid(Grid<T>& grid, VordaFloors floors) {
    GridFactory<T> gridFac(grid);
    GridImportance gridImp;

    const float h0 = floors.h0.cm();
    const float h1 = floors.h1.cm();
    const float h2 = floors.h2.cm();
    const float h3 = floors.h3.cm();

    gridFac.addFloor(floors.f0, h0);
    gridFac.addFloor(floors.f1, h1);
    gridFac.addFloor(floors.f2, h2);
    gridFac.addFloor(floors.f3, h3);

    gridFac.addStairs(floors.s01, h0, h1);
    gridFac.addStairs(floors.s12, h1, h2);
    gridFac.addStairs(floors.s23, h2, h3);

    for (const PlatformStair* ps : {&psUpperLeft, &psUpperRight, &psLowerLeft}) {
        gridFac.buildPlatformStair(*ps, h0, h1);
        gridFac.buildPlatformStair(*ps, h1, h2);
        gridFac.buildPlatformStair(*ps, h2, h3);
    }

    gridFac.removeIsolated(grid.getNodeFor(GridPoint(TRIM_START_X_cm, TRIM_START_Y_cm, h0)));

    gridImp.addImportance(grid, h0);
    gridImp.addImportance(grid, h1);
    gridImp.addImportance(grid, h2);
    gridImp.addImportance(grid, h3);
}

} // namespace Helper
