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
#include "app/Settings.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/PlatformStair.h"
#include "positioning/floorplan/Stair.h"
#include "positioning/geo/BBox2.h"
#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridPoint.h"
#include "positioning/grid/factory/GridFactory.h"
#include "positioning/grid/factory/GridImportance.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

namespace Helper {

// The stairwells of the building, in cm on the floorplan. Each has two
// parallel flights of 280 cm, from the storey below and from the storey above,
// ending on a landing between them; the same geometry repeats between every
// pair of consecutive storeys.
inline const PlatformStair psUpperLeft(Stair(Line2(1278, 4950, 1278, 5090), Point2(280, 0),
                                             "the lower flight of the upper-left stairwell"),
                                       BBox2(Point2(1560, 4778), Point2(1730, 5128)),
                                       Stair(Line2(1278, 4790, 1278, 4930), Point2(280, 0),
                                             "the upper flight of the upper-left stairwell"),
                                       "the upper-left stairwell (fixed in the program)");
inline const PlatformStair psUpperRight(Stair(Line2(6758, 4950, 6758, 5090), Point2(-280, 0),
                                              "the lower flight of the upper-right stairwell"),
                                        BBox2(Point2(6290, 4778), Point2(6500, 5098)),
                                        Stair(Line2(6758, 4790, 6758, 4930), Point2(-280, 0),
                                              "the upper flight of the upper-right stairwell"),
                                        "the upper-right stairwell (fixed in the program)");
inline const PlatformStair psLowerLeft(Stair(Line2(1510, 1148, 1650, 1148), Point2(0, -280),
                                             "the lower flight of the lower-left stairwell"),
                                       BBox2(Point2(1510, 658), Point2(1820, 900)),
                                       Stair(Line2(1680, 1148, 1810, 1148), Point2(0, -280),
                                             "the upper flight of the lower-left stairwell"),
                                       "the lower-left stairwell (fixed in the program)");

// Where the trimming starts, on the lowest storey: only what is reachable from
// here stays in the grid.
inline constexpr float TRIM_START_X_cm = 300;
inline constexpr float TRIM_START_Y_cm = 300;

// Raster positions of the bundled building's four storeys, for messages
// about the grid limit.
inline constexpr std::uint64_t BUNDLED_GRID_NODES = 441188;

// The memory a grid of `nodes` nodes takes while it is built: the node
// vector and the key hash come to about twice the node record (measured
// 140 bytes per node of 72 bytes on the bundled building).
template <typename T>
std::string gridMemoryText(const std::uint64_t nodes) {
    const double bytes = static_cast<double>(nodes) * 2.0 * static_cast<double>(sizeof(T));
    const char* units[] = {"MiB", "GiB", "TiB", "PiB", "EiB"};
    double v = bytes / (1024.0 * 1024.0);
    int u = 0;
    while (v >= 1024.0 && u < 4) {
        v /= 1024.0;
        ++u;
    }
    char buf[64];
    std::snprintf(buf, sizeof(buf), "about %.*f %s", v < 10 ? 1 : 0, v, units[u]);
    return buf;
}

// Refuses, before anything is allocated, a building whose storey rasters
// add up to more than maxNodes positions.
template <typename T>
void assertGridWithinLimit(const int gridSize_cm, const VordaFloors& floors, const std::uint64_t maxNodes) {
    const Floor* storeys[] = {&floors.f0, &floors.f1, &floors.f2, &floors.f3};
    std::uint64_t total = 0;
    for (const Floor* f : storeys) {
        const std::uint64_t n = GridFactory<T>::rasterNodes(*f, gridSize_cm);
        total = (n > UINT64_MAX - total) ? UINT64_MAX : total + n;
    }
    if (total <= maxNodes) return;

    // The storeys of one drawing share its extent; others are listed one by one.
    const auto extent = [&](const Floor& f) {
        char buf[160];
        std::snprintf(
            buf, sizeof(buf), "%llu x %llu raster positions of %d cm, for %.0f x %.0f cm",
            static_cast<unsigned long long>(GridFactory<T>::rasterCount(f.getWidth_cm(), gridSize_cm)),
            static_cast<unsigned long long>(GridFactory<T>::rasterCount(f.getDepth_cm(), gridSize_cm)),
            gridSize_cm, static_cast<double>(f.getWidth_cm()), static_cast<double>(f.getDepth_cm()));
        return std::string(buf);
    };
    bool alike = true;
    for (const Floor* f : storeys) alike = alike && extent(*f) == extent(floors.f0);
    std::string sizes;
    if (alike) {
        sizes = "4 storeys of " + extent(floors.f0) + " each";
    } else {
        for (int i = 0; i < 4; ++i)
            sizes += (i ? "; " : "") + ("storey " + std::to_string(i) + ": ") + extent(*storeys[i]);
    }
    throw Exception(
        "the walkable grid of the building would have " + std::to_string(total) + " nodes (" + sizes + "; " +
        gridMemoryText<T>(total) + " while it is built), more than the limit of " + std::to_string(maxNodes) +
        " nodes (" + gridMemoryText<T>(maxNodes) + "; the bundled building has " +
        std::to_string(BUNDLED_GRID_NODES) + "). The storeys are " +
        (floors.f0.getOrigin().empty() ? std::string("those given")
                                       : "read from " + floors.f0.getOrigin() + " and the others") +
        ": check the drawing's width and height, or raise the limit with --max-grid-nodes N");
}

// Why no node stands at the trimming start: outside the storey, a wall
// touching its cell, or a stair built over it.
template <typename T>
std::string blockedStartMessage(const Grid<T>& grid, const Floor& f0, const float h0) {
    const GridPoint start(TRIM_START_X_cm, TRIM_START_Y_cm, h0);
    std::string msg = "the start of the trimming, (" + std::to_string(TRIM_START_X_cm) + ", " +
                      std::to_string(TRIM_START_Y_cm) + ") cm on storey 0 at height " + std::to_string(h0) +
                      " cm" + (f0.getOrigin().empty() ? "" : " (" + f0.getOrigin() + ")") +
                      ", has no walkable node: ";
    if (!(TRIM_START_X_cm < f0.getWidth_cm() && TRIM_START_Y_cm < f0.getDepth_cm())) {
        return msg + "the storey is only " + std::to_string(f0.getWidth_cm()) + " x " +
               std::to_string(f0.getDepth_cm()) + " cm; expected a building that covers this point";
    }
    const BBox2 cell = grid.getBBox(start);
    std::string walls;
    int found = 0;
    for (std::size_t i = 0; i < f0.getObstacles().size(); ++i) {
        const Line2& l = f0.getObstacles()[i];
        if (!cell.intersects(l)) continue;
        if (++found > 3) continue;
        const std::string& origin = f0.getObstacleOrigin(i);
        walls += std::string(found > 1 ? "; " : "") + (origin.empty() ? "a wall" : origin) + " from (" +
                 std::to_string(l.p1.x) + ", " + std::to_string(l.p1.y) + ") to (" + std::to_string(l.p2.x) +
                 ", " + std::to_string(l.p2.y) + ") cm";
    }
    if (found > 0) {
        return msg + std::to_string(found) + " wall segment" +
               (found > 1 ? "s cross or touch" : " crosses or touches") + " its cell from (" +
               std::to_string(cell.getMin().x) + ", " + std::to_string(cell.getMin().y) + ") to (" +
               std::to_string(cell.getMax().x) + ", " + std::to_string(cell.getMax().y) + ") cm: " + walls +
               (found > 3 ? "; ..." : "") +
               ". Everything walkable must be reachable from this point, so its cell must stay free of walls";
    }
    return msg + "a stair or landing built over it removed its cell; expected the stairs elsewhere";
}

// Fills the empty grid. A building of more than maxNodes raster positions is
// refused before anything is built. Every other failure names its place: no
// node at the trimming start (outside the storey, or a wall crossing that
// cell), a storey without a wall inside its walkable area, too little memory.
template <typename T>
void buildTheGrid(Grid<T>& grid, VordaFloors floors,
                  const std::uint64_t maxNodes = MiscSettings::maxGridNodes) {
    assertGridWithinLimit<T>(grid.getGridSize_cm(), floors, maxNodes);

    GridFactory<T> gridFac(grid);
    GridImportance gridImp;

    const float h0 = floors.h0.cm();
    const float h1 = floors.h1.cm();
    const float h2 = floors.h2.cm();
    const float h3 = floors.h3.cm();

    try {
        gridFac.reserveFloors({&floors.f0, &floors.f1, &floors.f2, &floors.f3});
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

        T* start = grid.getNodePtrFor(GridPoint(TRIM_START_X_cm, TRIM_START_Y_cm, h0));
        if (start == nullptr) throw Exception(blockedStartMessage(grid, floors.f0, h0));
        gridFac.removeIsolated(*start);

        const Floor* storeys[] = {&floors.f0, &floors.f1, &floors.f2, &floors.f3};
        const float heights[] = {h0, h1, h2, h3};
        for (int i = 0; i < 4; ++i) {
            try {
                gridImp.addImportance(grid, heights[i]);
            } catch (const Exception& e) {
                throw Exception(std::string(e.what()) + " (storey " + std::to_string(i) +
                                (storeys[i]->getOrigin().empty() ? "" : ", " + storeys[i]->getOrigin()) +
                                ")");
            }
        }
    } catch (const std::bad_alloc&) {
        std::uint64_t nodes = 0;
        for (const Floor* f : {&floors.f0, &floors.f1, &floors.f2, &floors.f3}) {
            nodes += GridFactory<T>::rasterNodes(*f, grid.getGridSize_cm());
        }
        throw Exception(
            "out of memory while building the walkable grid of the building" +
            (floors.f0.getOrigin().empty() ? "" : " (" + floors.f0.getOrigin() + " and the others)") +
            ": its " + std::to_string(nodes) + " raster positions take " + gridMemoryText<T>(nodes) +
            " while it is built, more than this machine gives the program; expected a smaller "
            "drawing, a lower --max-grid-nodes or more memory");
    }
}

} // namespace Helper
