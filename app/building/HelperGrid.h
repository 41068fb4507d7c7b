#pragma once

// Assembles the evaluation's walkable grid from the building of the loaded
// site: its storeys, the stairs of the drawing, the site's stairwells with a
// landing between every pair of storeys they join, trimming to what is
// reachable from the site's start position, and the importance of every node.
//
// The order is part of the result: every storey exists before the stairs that
// end on it, each stair line removes the cells it blocks as it is built, the
// trimming's compaction drops those cells and renumbers the grid, and the
// importance is annotated storey by storey from the lowest on the trimmed grid.

#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/reader/NumberText.h"
#include "app/site/Site.h"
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
#include <vector>

namespace Helper {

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
    std::uint64_t total = 0;
    for (const Floor& f : floors.storeys) {
        const std::uint64_t n = GridFactory<T>::rasterNodes(f, gridSize_cm);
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
    for (const Floor& f : floors.storeys) alike = alike && extent(f) == extent(floors.storey(0));
    std::string sizes;
    if (alike) {
        sizes = std::to_string(floors.numStoreys()) +
                (floors.numStoreys() == 1 ? " storey of " : " storeys of ") + extent(floors.storey(0)) +
                (floors.numStoreys() == 1 ? "" : " each");
    } else {
        for (int i = 0; i < floors.numStoreys(); ++i)
            sizes += (i ? "; " : "") + ("storey " + std::to_string(i) + ": ") + extent(floors.storey(i));
    }
    throw Exception("the walkable grid of the building would have " + std::to_string(total) + " nodes (" +
                    sizes + "; " + gridMemoryText<T>(total) + " while it is built), more than the limit of " +
                    std::to_string(maxNodes) + " nodes (" + gridMemoryText<T>(maxNodes) +
                    "; the bundled building has " + std::to_string(BUNDLED_GRID_NODES) +
                    "). The storeys are " +
                    (floors.storey(0).getOrigin().empty()
                         ? std::string("those given")
                         : "read from " + floors.storey(0).getOrigin() + " and the others") +
                    ": check the drawing's width and height, or raise the limit with --max-grid-nodes N");
}

// Why no node stands at the trimming start of `site`: outside the storey, a
// wall touching its cell, or a stair built over it.
template <typename T>
std::string blockedStartMessage(const Grid<T>& grid, const Site& site, const Floor& f, const float h) {
    const float x = site.startX_cm;
    const float y = site.startY_cm;
    const int nr = site.startStorey;
    const GridPoint start(x, y, h);
    std::string msg = "the walkable grid is empty: the start point (" + NumberText::toText(x) + ", " +
                      NumberText::toText(y) + ") on storey " + site.storeys[static_cast<size_t>(nr)].name +
                      " is not on a walkable cell: the start of the trimming, (" + std::to_string(x) + ", " +
                      std::to_string(y) + ") cm on storey " + std::to_string(nr) + " at height " +
                      std::to_string(h) + " cm" + (f.getOrigin().empty() ? "" : " (" + f.getOrigin() + ")") +
                      ", has no walkable node: ";
    if (!(x < f.getWidth_cm() && y < f.getDepth_cm())) {
        return msg + "the storey is only " + std::to_string(f.getWidth_cm()) + " x " +
               std::to_string(f.getDepth_cm()) + " cm; expected a building that covers this point";
    }
    const BBox2 cell = grid.getBBox(start);
    std::string walls;
    int found = 0;
    for (std::size_t i = 0; i < f.getObstacles().size(); ++i) {
        const Line2& l = f.getObstacles()[i];
        if (!cell.intersects(l)) continue;
        if (++found > 3) continue;
        const std::string& origin = f.getObstacleOrigin(i);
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

// Fills the empty grid with the building of `site`. A building of more than
// maxNodes raster positions is refused before anything is built. Every other
// failure names its place: no node at the trimming start (outside the storey,
// or a wall crossing that cell), a storey without a wall inside its walkable
// area, too little memory.
template <typename T>
void buildSiteGrid(Grid<T>& grid, const VordaFloors& floors, const Site& site,
                   const std::uint64_t maxNodes = MiscSettings::maxGridNodes) {
    assertGridWithinLimit<T>(grid.getGridSize_cm(), floors, maxNodes);

    GridFactory<T> gridFac(grid);
    GridImportance gridImp;

    const int n = floors.numStoreys();
    std::vector<float> heights;
    for (int i = 0; i < n; ++i) heights.push_back(floors.height(i).cm());

    try {
        std::vector<const Floor*> storeys;
        for (int i = 0; i < n; ++i) storeys.push_back(&floors.storey(i));
        gridFac.reserveFloors(storeys);
        for (int i = 0; i < n; ++i) gridFac.addFloor(floors.storey(i), heights[static_cast<size_t>(i)]);
        for (int i = 0; i + 1 < n; ++i)
            gridFac.addStairs(floors.stairsUp(i), heights[static_cast<size_t>(i)],
                              heights[static_cast<size_t>(i) + 1]);

        const std::string origin = "of the site " + site.file;
        for (const SiteStairwell& w : site.stairwells) {
            const PlatformStair ps = w.platformStair(origin);
            for (int i = w.lowest; i < w.highest; ++i)
                gridFac.buildPlatformStair(ps, heights[static_cast<size_t>(i)],
                                           heights[static_cast<size_t>(i) + 1]);
        }

        const int s = site.startStorey;
        const float hs = heights.at(static_cast<size_t>(s));
        T* start = grid.getNodePtrFor(GridPoint(site.startX_cm, site.startY_cm, hs));
        if (start == nullptr) throw Exception(blockedStartMessage(grid, site, floors.storey(s), hs));
        gridFac.removeIsolated(*start, site.joins == Site::Joins::Unknown ? heights : std::vector<float>{});

        for (int i = 0; i < n; ++i) {
            try {
                gridImp.addImportance(grid, heights[static_cast<size_t>(i)]);
            } catch (const Exception& e) {
                throw Exception(
                    std::string(e.what()) + " (storey " + std::to_string(i) +
                    (floors.storey(i).getOrigin().empty() ? "" : ", " + floors.storey(i).getOrigin()) + ")");
            }
        }
    } catch (const std::bad_alloc&) {
        std::uint64_t nodes = 0;
        for (const Floor& f : floors.storeys) nodes += GridFactory<T>::rasterNodes(f, grid.getGridSize_cm());
        const std::string& origin0 = floors.storey(0).getOrigin();
        throw Exception("out of memory while building the walkable grid of the building" +
                        (origin0.empty() ? "" : " (" + origin0 + " and the others)") + ": its " +
                        std::to_string(nodes) + " raster positions take " + gridMemoryText<T>(nodes) +
                        " while it is built, more than this machine gives the program; expected a smaller "
                        "drawing, a lower --max-grid-nodes or more memory");
    }
}

// buildSiteGrid with the loaded site.
template <typename T>
void buildTheGrid(Grid<T>& grid, const VordaFloors& floors,
                  const std::uint64_t maxNodes = MiscSettings::maxGridNodes) {
    buildSiteGrid(grid, floors, Site::current(), maxNodes);
}

} // namespace Helper
