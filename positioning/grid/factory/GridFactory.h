#pragma once

// Fills a Grid from the building model: one raster of nodes per storey with
// the cells that walls cross left out, 8-neighbour links within each storey,
// chains of stair nodes between storeys, landings between two flights, and a
// final trimming to what is reachable from one start node. It also builds the
// inverted grid of one storey (every raster position that is not walkable),
// the wall points of the importance annotation.
//
// Every long step is logged under "GridFac" as a timed step. Until the
// trimming compacts the grid, removed nodes stay in the node vector and all
// indices stay stable; every addition may move the nodes, which is why the
// stair code works by index.
//
// Raster sizes are counted in 64 bits and a storey raster that the grid's
// keys or indices cannot hold is refused before anything is allocated. Stair
// and landing nodes remember the flight or landing they belong to, so that
// two of them needing one raster cell are named.

#include "positioning/Assertions.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/PlatformStair.h"
#include "positioning/floorplan/Stair.h"
#include "positioning/floorplan/Stairs.h"
#include "positioning/geo/BBox2.h"
#include "positioning/geo/BBox3.h"
#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridNodeBBox.h"
#include "positioning/grid/GridPoint.h"
#include "positioning/misc/Log.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

template <typename T>
class GridFactory {
public:
    // Raster positions 0, g, 2g, ... whose single-precision value lies below
    // extent_cm, the positions of a storey along one axis. Beyond
    // RASTER_COUNT_EXACT steps, where no grid can hold the raster anyway, it
    // is the quotient rounded up, which single-precision rounding of the
    // positions may shift by one.
    static constexpr std::uint64_t RASTER_COUNT_EXACT = std::uint64_t(1) << 22;
    static std::uint64_t rasterCount(const float extent_cm, const int gridSize_cm) {
        if (gridSize_cm <= 0)
            throw Exception("grid spacing of " + std::to_string(gridSize_cm) + " cm; expected at least 1 cm");
        if (!(extent_cm > 0)) return 0;
        const double g = gridSize_cm;
        const double estimate = std::ceil(static_cast<double>(extent_cm) / g);
        if (!(estimate <= static_cast<double>(RASTER_COUNT_EXACT))) {
            // Far beyond every limit; saturates instead of overflowing.
            return estimate < 9.0e18 ? static_cast<std::uint64_t>(estimate) : std::uint64_t(9e18);
        }
        std::int64_t n = static_cast<std::int64_t>(estimate);
        const auto below = [&](const std::int64_t k) {
            return static_cast<float>(k * gridSize_cm) < extent_cm;
        };
        while (n > 0 && !below(n - 1)) --n;
        while (below(n)) ++n;
        return static_cast<std::uint64_t>(n);
    }

    // Raster positions of the storey: its nodes before walls are left out.
    static std::uint64_t rasterNodes(const Floor& floor, const int gridSize_cm) {
        const std::uint64_t numX = rasterCount(floor.getWidth_cm(), gridSize_cm);
        const std::uint64_t numY = rasterCount(floor.getDepth_cm(), gridSize_cm);
        if (numX != 0 && numY > UINT64_MAX / numX) return UINT64_MAX;
        return numX * numY;
    }

private:
    static constexpr const char* name = "GridFac";

    Grid<T>& grid;

    // Where the stair and landing nodes come from, for messages about
    // collisions: origin texts, and the text of every such node by index.
    // Indices stay valid until the trimming renumbers the grid.
    std::vector<std::string> origins;
    std::unordered_map<int, std::size_t> originOfNode;

    std::size_t addOrigin(const std::string& origin) {
        origins.push_back(origin);
        return origins.size() - 1;
    }

    // A stair or landing node, or an exception naming both owners when its
    // raster position is taken already.
    int addOwned(Grid<T>& grid, const T& node, const std::size_t origin, const bool aligned) {
        if (const T* other = grid.getNodePtrFor(node)) {
            const auto it = originOfNode.find(other->getIdx());
            const std::string otherOrigin =
                (it != originOfNode.end()) ? origins[it->second]
                                           : "the storey raster at height " + cmText(other->z_cm) + " cm";
            throw Exception(
                "two parts of the building need one grid cell: the node " + node.asString() + " of " +
                origins[origin] + " falls on the cell of the node " + other->asString() + " of " +
                otherOrigin + " (cells are " + std::to_string(grid.getGridSize_cm()) +
                " cm); flights must not cross each other or a landing, and a flight must not climb more "
                "steeply than about 1 cm per 1.5 cm of plan length");
        }
        const int idx = aligned ? grid.add(node) : grid.addUnaligned(node);
        originOfNode.emplace(idx, origin);
        return idx;
    }

    static std::string asText(const float v) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%f", v);
        return buf;
    }

    // Shortest form, for messages: "200", "12.5".
    static std::string cmText(const float v) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(v));
        return buf;
    }

    // The wall lines of one storey bucketed into the raster cells they may
    // touch, so that each cell is tested only against the walls near it
    // instead of all walls of the storey. A line goes into every cell that
    // comes within a margin of it: 1 cm plus 1e-5 of the largest coordinate
    // involved. The single-precision segment test deviates from the exact
    // geometry by a few float ulps of those coordinates (about 0.001 cm at
    // building scale), far less than the margin, so no line that the test
    // finds crossing a cell is missing from that cell's bucket.
    class WallCells {
    public:
        static constexpr double MARGIN_CM = 1.0;
        static constexpr double RELATIVE_MARGIN = 1e-5;

        WallCells(const std::vector<Line2>& lines, const int numX, const int numY, const int gridSize_cm)
            : lines(lines), numX(numX), numY(numY), g(gridSize_cm), half(gridSize_cm / 2),
              offsets(static_cast<std::size_t>(numX) * numY + 1, 0) {
            // Counting pass, then filling pass, into one contiguous array.
            forEachCell([&](const std::size_t cell, int) { ++offsets[cell + 1]; });
            for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
            entries.resize(offsets.back());
            std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
            forEachCell([&](const std::size_t cell, const int line) { entries[fill[cell]++] = line; });
        }

        // Whether a wall crosses or touches the outline of the cell (ix, iy),
        // exactly as testing every wall of the storey would find.
        bool intersects(const int ix, const int iy, const BBox2& cell) const {
            const std::size_t c = static_cast<std::size_t>(ix) * numY + iy;
            for (std::uint32_t e = offsets[c]; e < offsets[c + 1]; ++e) {
                if (cell.intersects(lines[entries[e]])) return true;
            }
            return false;
        }

    private:
        const std::vector<Line2>& lines;
        const int numX;
        const int numY;
        const int g;
        const int half;
        std::vector<std::uint32_t> offsets;
        std::vector<int> entries;

        // Raster indices whose cell [i·g - half, i·g + half] overlaps [lo, hi],
        // clamped to the raster before any conversion to int.
        void cellRange(const double lo, const double hi, const int num, int& first, int& last) const {
            const double f = std::ceil((lo - half) / g);
            const double l = std::floor((hi + half) / g);
            first = static_cast<int>(std::clamp(f, 0.0, static_cast<double>(num)));
            last = static_cast<int>(std::clamp(l, -1.0, num - 1.0));
        }

        template <typename Fn>
        void forEachCell(Fn fn) const {
            for (int l = 0; l < static_cast<int>(lines.size()); ++l) {
                const Line2& line = lines[l];
                const double x1 = line.p1.x, y1 = line.p1.y, x2 = line.p2.x, y2 = line.p2.y;
                // The segment test finds a non-finite line crossing everything.
                if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
                    for (int ix = 0; ix < numX; ++ix)
                        for (int iy = 0; iy < numY; ++iy) fn(static_cast<std::size_t>(ix) * numY + iy, l);
                    continue;
                }
                const double minX = std::min(x1, x2), maxX = std::max(x1, x2);
                const double minY = std::min(y1, y2), maxY = std::max(y1, y2);
                const double scale = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2),
                                               static_cast<double>(numX) * g, static_cast<double>(numY) * g});
                const double margin = MARGIN_CM + RELATIVE_MARGIN * scale;
                int firstX, lastX;
                cellRange(minX - margin, maxX + margin, numX, firstX, lastX);
                for (int ix = firstX; ix <= lastX; ++ix) {
                    // The part of the segment within this column (plus margin)
                    // bounds the rows it can touch.
                    double lo = minY, hi = maxY;
                    if (x1 != x2) {
                        const double xa = std::clamp(static_cast<double>(ix) * g - half - margin, minX, maxX);
                        const double xb = std::clamp(static_cast<double>(ix) * g + half + margin, minX, maxX);
                        const double slope = (y2 - y1) / (x2 - x1);
                        const double ya = y1 + (xa - x1) * slope, yb = y1 + (xb - x1) * slope;
                        lo = std::clamp(std::min(ya, yb), minY, maxY);
                        hi = std::clamp(std::max(ya, yb), minY, maxY);
                    }
                    int firstY, lastY;
                    cellRange(lo - margin, hi + margin, numY, firstY, lastY);
                    for (int iy = firstY; iy <= lastY; ++iy) fn(static_cast<std::size_t>(ix) * numY + iy, l);
                }
            }
        }
    };

    // Appends the indices of the live nodes whose positions may lie inside bb,
    // found through their keys. False when that would cost more lookups than
    // there are nodes (or the box is unusable), and a scan is cheaper.
    static bool collectInBox(const Grid<T>& grid, const BBox3& bb, std::vector<int>& out) {
        const float g = static_cast<float>(grid.getGridSize_cm());
        const float lo[3] = {bb.getMin().x, bb.getMin().y, bb.getMin().z};
        const float hi[3] = {bb.getMax().x, bb.getMax().y, bb.getMax().z};
        std::int64_t first[3], last[3];
        std::int64_t lookups = 1;
        for (int d = 0; d < 3; ++d) {
            // Raster positions are exact in float only below 2^24 cm (this
            // also turns away NaN and infinite boxes).
            if (!(std::fabs(lo[d]) < 16777216.0f && std::fabs(hi[d]) < 16777216.0f)) return false;
            // Plan keys are never negative; heights may be (a storey below ground).
            const std::int64_t lowest = (d < 2) ? 0 : Grid<T>::MIN_Z_STEP;
            first[d] = std::max<std::int64_t>(lowest, static_cast<std::int64_t>(std::round(lo[d] / g)));
            last[d] = static_cast<std::int64_t>(std::round(hi[d] / g));
            if (last[d] < first[d]) return true;
            lookups *= last[d] - first[d] + 1;
            if (lookups > grid.getNumNodes()) return false;
        }
        for (std::int64_t x = first[0]; x <= last[0]; ++x)
            for (std::int64_t y = first[1]; y <= last[1]; ++y)
                for (std::int64_t z = first[2]; z <= last[2]; ++z) {
                    const T* n = grid.getNodePtrFor(GridPoint(x * g, y * g, z * g));
                    if (n) out.push_back(n->getIdx());
                }
        return true;
    }

public:
    explicit GridFactory(Grid<T>& grid) : grid(grid) {}

    // Room for the rasters of all these storeys before the first of them is
    // added: one allocation of the node vector, where growing it storey by
    // storey would copy the storeys before each new one and hold both copies
    // at once. Rasters that no grid holds are left to addFloor to refuse.
    void reserveFloors(const std::vector<const Floor*>& floors) {
        std::uint64_t total = static_cast<std::uint64_t>(grid.getNumNodes());
        for (const Floor* f : floors) {
            const std::uint64_t n = rasterNodes(*f, grid.getGridSize_cm());
            total = (n > UINT64_MAX - total) ? UINT64_MAX : total + n;
        }
        if (total <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            grid.reserveNodes(static_cast<int>(total));
    }

    // The raster of one storey at height z_cm, x outermost, far edges
    // exclusive; cells that a wall crosses or touches are left out.
    void addFloor(const Floor& floor, const float z_cm) {
        Log::add(name, "adding floor at height " + asText(z_cm), false);
        Log::tick();

        const int g = grid.getGridSize_cm();
        const std::uint64_t countX = rasterCount(floor.getWidth_cm(), g);
        const std::uint64_t countY = rasterCount(floor.getDepth_cm(), g);
        assertRasterFits(floor, z_cm, countX, countY);
        const int numX = static_cast<int>(countX), numY = static_cast<int>(countY);
        grid.reserveNodes(static_cast<int>(grid.getNumNodes() + countX * countY));
        grid.addRasterKeys(z_cm, countX, countY);

        const WallCells walls(floor.getObstacles(), numX, numY, g);
        for (int ix = 0; ix < numX; ++ix) {
            for (int iy = 0; iy < numY; ++iy) {
                const float x = static_cast<float>(static_cast<std::int64_t>(ix) * g);
                const float y = static_cast<float>(static_cast<std::int64_t>(iy) * g);
                const GridNodeBBox cell(GridPoint(x, y, z_cm), g);
                if (!walls.intersects(ix, iy, cell)) grid.add(T(x, y, z_cm));
            }
        }

        Log::tock();
        connectAdjacent(z_cm);
    }

    // A raster beyond the key range of the grid (2^20 positions along x and
    // y) or its int indices is refused before anything is allocated.
    void assertRasterFits(const Floor& floor, const float z_cm, const std::uint64_t countX,
                          const std::uint64_t countY) const {
        const std::uint64_t maxNodes = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
        const std::uint64_t existing = static_cast<std::uint64_t>(grid.getNumNodes());
        const bool keysFit = countX <= Grid<T>::MAX_XY_STEPS && countY <= Grid<T>::MAX_XY_STEPS;
        if (keysFit && countX * countY <= maxNodes - existing) return;
        throw Exception("the storey " +
                        (floor.getOrigin().empty() ? std::string() : "of " + floor.getOrigin() + " ") +
                        "at height " + cmText(z_cm) + " cm is " + cmText(floor.getWidth_cm()) + " x " +
                        cmText(floor.getDepth_cm()) + " cm, a raster of " + std::to_string(countX) + " x " +
                        std::to_string(countY) + " positions of " + std::to_string(grid.getGridSize_cm()) +
                        " cm, more than a grid holds (at most " + std::to_string(Grid<T>::MAX_XY_STEPS) +
                        " positions along x and y, and " + std::to_string(maxNodes) +
                        " nodes in all); expected the extent of a building");
    }

    // Whether any wall of the floor crosses or touches the cell's outline.
    bool intersects(const GridNodeBBox& bbox, const Floor& floor) const {
        for (const Line2& l : floor.getObstacles()) {
            if (bbox.intersects(l)) return true;
        }
        return false;
    }

    // Links every node at exactly this height to its raster neighbours; run
    // once per storey, after the whole storey is in place, this makes every
    // link in both directions.
    void connectAdjacent(const float z_cm) {
        Log::add(name, "connecting all adjacent nodes at height " + asText(z_cm), false);
        Log::tick();
        for (T& n : grid) {
            if (n.z_cm == z_cm) connectAdjacent(n);
        }
        Log::tock();
    }

    // Up to 8 links, in the order (-g,-g), (-g,0), (-g,+g), (0,-g), (0,+g),
    // (+g,-g), (+g,0), (+g,+g).
    void connectAdjacent(T& n1) {
        const int g = grid.getGridSize_cm();
        if (connectAdjacentOnRaster(n1)) return;
        for (int dx = -g; dx <= g; dx += g) {
            for (int dy = -g; dy <= g; dy += g) {
                if (dx == 0 && dy == 0) continue;
                const int ox = static_cast<int>(n1.x_cm + dx);
                const int oy = static_cast<int>(n1.y_cm + dy);
                const T* n2 = grid.getNodePtrFor(GridPoint(ox, oy, n1.z_cm));
                if (n2) grid.connectUniDir(n1, *n2);
            }
        }
    }

private:
    // connectAdjacent(n1) for a node exactly on a raster position, where
    // every coordinate involved is an integer that float holds exactly: each
    // neighbour position then has the node's key one raster step away, and
    // the lookups skip the rounding. False, with nothing done, for any other
    // node.
    bool connectAdjacentOnRaster(T& n1) {
        const int g = grid.getGridSize_cm();
        constexpr float EXACT_cm = 8388608.0f;
        if (!(n1.x_cm >= 0 && n1.y_cm >= 0 && n1.x_cm + g < EXACT_cm && n1.y_cm + g < EXACT_cm)) return false;
        const auto ix = static_cast<std::int64_t>(n1.x_cm) / g;
        const auto iy = static_cast<std::int64_t>(n1.y_cm) / g;
        if (static_cast<float>(ix * g) != n1.x_cm || static_cast<float>(iy * g) != n1.y_cm) return false;
        typename Grid<T>::UID uid;
        if (!grid.findUID(n1, uid)) return false;
        const auto steps = static_cast<std::int64_t>(Grid<T>::MAX_XY_STEPS);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx == 0 && dy == 0) continue;
                if (ix + dx < 0 || ix + dx >= steps || iy + dy < 0 || iy + dy >= steps) continue;
                const auto offset = static_cast<std::int64_t>(dy) * steps + dx;
                const T* n2 = grid.getNodePtrForUID(
                    static_cast<typename Grid<T>::UID>(static_cast<std::int64_t>(uid) + offset));
                if (n2) grid.connectUniDir(n1, *n2);
            }
        }
        return true;
    }

public:
    void connectAdjacent(const std::vector<int>& indices) {
        for (const int idx : indices) connectAdjacent(grid[idx]);
    }

    // Nearest multiple of the spacing.
    float align(const float val) const {
        const float g = static_cast<float>(grid.getGridSize_cm());
        return std::round(val / g) * g;
    }

    // The largest raster-aligned box inside bb.
    BBox2 shrinkAlign(const BBox2& bb) const {
        const float g = static_cast<float>(grid.getGridSize_cm());
        BBox2 res;
        res.add(Point2(std::ceil(bb.getMin().x / g) * g, std::ceil(bb.getMin().y / g) * g));
        res.add(Point2(std::floor(bb.getMax().x / g) * g, std::floor(bb.getMax().y / g) * g));
        return res;
    }

    void addStairs(const Stairs& stairs, const float z1_cm, const float z2_cm) {
        Log::add(name, "adding stairs between " + asText(z1_cm) + " and " + asText(z2_cm), false);
        Log::tick();
        for (const Stair& s : stairs) buildStair(s, z1_cm, z2_cm);
        Log::tock();
    }

    // One stair line from every node at z1_cm whose cell touches the start
    // edge to the node at its end of the flight on z2_cm, where there is one.
    // The target only has to lie within half a raster step of a node.
    void buildStair(const Stair& s, const float z1_cm, const float z2_cm) {
        const std::size_t origin =
            addOrigin((s.origin.empty() ? std::string("a flight") : s.origin) + " between heights " +
                      cmText(z1_cm) + " and " + cmText(z2_cm) + " cm");
        // Nodes added by the lines of this flight are not candidates. A line
        // may remove candidates after it, so each is checked when its turn
        // comes, in the order of the grid.
        const int num = grid.getNumNodes();
        const std::vector<int> candidates = stairCandidates(s, z1_cm, num);
        for (const int i : candidates) {
            T& n = grid[i];
            if (n.getIdx() == -1) continue;
            if (n.z_cm != z1_cm) continue;
            if (!grid.getBBox(n).intersects(s.start)) continue;
            const GridPoint target(n.x_cm + s.dir.x, n.y_cm + s.dir.y, z2_cm);
            if (!grid.hasNodeFor(target)) continue;
            buildOwnedStairLine(grid, n, grid.getNodeFor(target), origin);
        }
    }

private:
    // The indices below num of the nodes whose cells may touch the start edge
    // of s at height z_cm, ascending: found through their keys in a box one
    // raster step wider than cell and edge need, or all of them where the
    // box has no usable keys.
    std::vector<int> stairCandidates(const Stair& s, const float z_cm, const int num) const {
        const float reach = static_cast<float>(grid.getGridSize_cm() / 2 + grid.getGridSize_cm());
        BBox3 box;
        box.add(Point3(std::min(s.start.p1.x, s.start.p2.x) - reach,
                       std::min(s.start.p1.y, s.start.p2.y) - reach, z_cm));
        box.add(Point3(std::max(s.start.p1.x, s.start.p2.x) + reach,
                       std::max(s.start.p1.y, s.start.p2.y) + reach, z_cm));
        std::vector<int> found;
        if (std::isfinite(box.getMin().x) && std::isfinite(box.getMin().y) && std::isfinite(box.getMax().x) &&
            std::isfinite(box.getMax().y) && collectInBox(grid, box, found)) {
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            found.erase(std::lower_bound(found.begin(), found.end(), num), found.end());
            return found;
        }
        found.resize(static_cast<std::size_t>(num));
        for (int i = 0; i < num; ++i) found[static_cast<std::size_t>(i)] = i;
        return found;
    }

public:
    // A landing at the raster-aligned mid height, linked like a storey, and
    // two flights ending on it: s1 from the lower storey, s2 from the upper.
    void buildPlatformStair(const PlatformStair& s, const float z1_cm, const float z2_cm) {
        const std::int64_t g = grid.getGridSize_cm();
        const float zCenter_cm = align((z2_cm + z1_cm) / 2);
        const BBox2 bb = shrinkAlign(s.platform);
        const std::size_t origin =
            addOrigin("the landing " + (s.name.empty() ? std::string() : "of " + s.name + " ") +
                      "at height " + cmText(zCenter_cm) + " cm");
        std::vector<int> indices;
        for (auto x = static_cast<std::int64_t>(bb.getMin().x); static_cast<float>(x) <= bb.getMax().x;
             x += g) {
            for (auto y = static_cast<std::int64_t>(bb.getMin().y); static_cast<float>(y) <= bb.getMax().y;
                 y += g) {
                indices.push_back(addOwned(grid, T(x, y, zCenter_cm), origin, true));
            }
        }
        connectAdjacent(indices);
        buildStair(s.s1, z1_cm, zCenter_cm);
        buildStair(s.s2, z2_cm, zCenter_cm);
    }

    // A chain of nodes between two existing nodes, one per int(g / √2) cm of
    // height (14 for 20 cm), at whole-centimetre positions and ending at least
    // one such step below the upper end. Both ends gain one link each.
    // n1 and n2 may move once the first node is added: only copies are used.
    // origin names the flight in messages.
    void buildStairLine(Grid<T>& grid, T& n1, T& n2, const std::string& origin = "a stair line") {
        buildOwnedStairLine(grid, n1, n2, addOrigin(origin));
    }

private:
    // buildStairLine for the flight origins[owner].
    void buildOwnedStairLine(Grid<T>& grid, T& n1, T& n2, const std::size_t owner) {
        removeStairBlocked(grid, n1, n2);

        const int step = static_cast<int>(grid.getGridSize_cm() / std::sqrt(2.0));
        const T a = n1;
        const T b = n2;
        const T& lower = (b.z_cm < a.z_cm) ? b : a;
        const T& upper = (b.z_cm < a.z_cm) ? a : b;
        const float zDiff = upper.z_cm - lower.z_cm;
        const float xDiff = upper.x_cm - lower.x_cm;
        const float yDiff = upper.y_cm - lower.y_cm;

        int idx1 = lower.getIdx();
        int idx2 = -1;
        const int idx3 = upper.getIdx();
        for (int z = step; zDiff - step >= z; z += step) {
            const float percent = z / zDiff;
            const int x = static_cast<int>(xDiff * percent + lower.x_cm);
            const int y = static_cast<int>(yDiff * percent + lower.y_cm);
            const int zz = static_cast<int>(z + lower.z_cm);
            idx2 = addOwned(grid, T(x, y, zz), owner, false);
            grid.connectBiDir(idx1, idx2);
            idx1 = idx2;
        }
        Assert::isTrue(idx2 != -1, "strange stair issue?!");
        grid.connectBiDir(idx2, idx3);
    }

public:
    // Removes every node (other than the two ends) inside the box over the
    // first 30 % of the line from n1 or inside the box over the last 30 % up
    // to n2: the storey cells under and over the stair. The nodes stay in the
    // vector, marked, until the trimming compacts the grid.
    void removeStairBlocked(Grid<T>& grid, T& n1, T& n2) {
        const GridPoint e1 = n1;
        const GridPoint e2 = n2;
        const Point3 p1 = e1;
        const Point3 p2 = e2;
        BBox3 bboxStart;
        bboxStart.add(p1);
        bboxStart.add(p1 + (p2 - p1) * 0.3f);
        BBox3 bboxEnd;
        bboxEnd.add(p2);
        bboxEnd.add(p2 + (p1 - p2) * 0.3f);

        const auto blocked = [&](const T& n) {
            if (n == e1 || n == e2) return false;
            const Point3 p = n;
            return bboxStart.contains(p) || bboxEnd.contains(p);
        };

        // The boxes are small: look their nodes up by key rather than scanning
        // the whole grid. Nodes already removed are skipped either way, since
        // removing them again changes nothing.
        std::vector<int> candidates;
        if (collectInBox(grid, bboxStart, candidates) && collectInBox(grid, bboxEnd, candidates)) {
            std::sort(candidates.begin(), candidates.end());
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
            for (const int idx : candidates) {
                if (blocked(grid[idx])) grid.remove(grid[idx]);
            }
            return;
        }
        for (T& n : grid) {
            if (blocked(n)) grid.remove(n);
        }
    }

    // Every raster position of the footprint of gIn (all its nodes) at height
    // z_cm where gIn has no node. The x range is inclusive, the y range
    // exclusive: the row at the largest y of gIn never belongs to the result.
    void addInverted(const Grid<T>& gIn, const float z_cm) {
        const std::int64_t g = grid.getGridSize_cm();
        const BBox3 bb = gIn.getBBox();
        // Room for the whole footprint: only the pages that nodes fill are
        // ever touched.
        const double spanX = std::floor((static_cast<double>(bb.getMax().x) - bb.getMin().x) / g) + 1;
        const double spanY = std::floor((static_cast<double>(bb.getMax().y) - bb.getMin().y) / g) + 1;
        if (!(spanX > 0 && spanY > 0)) return;
        if (spanX * spanY < std::numeric_limits<int>::max() - grid.getNumNodes())
            grid.reserveNodes(grid.getNumNodes() + static_cast<int>(spanX * spanY));
        if (bb.getMin().x >= 0 && bb.getMin().y >= 0 && bb.getMax().x < 16777216.0f &&
            bb.getMax().y < 16777216.0f) {
            grid.addRasterKeys(z_cm, static_cast<std::uint64_t>(bb.getMax().x / g) + 1,
                               static_cast<std::uint64_t>(bb.getMax().y / g) + 1);
        }
        for (auto x = static_cast<std::int64_t>(bb.getMin().x); static_cast<float>(x) <= bb.getMax().x;
             x += g) {
            for (auto y = static_cast<std::int64_t>(bb.getMin().y); static_cast<float>(y) < bb.getMax().y;
                 y += g) {
                if (!gIn.hasNodeFor(GridPoint(x, y, z_cm))) grid.add(T(x, y, z_cm));
            }
        }
    }

    // Keeps only what is reachable from n1 over links, then compacts the grid
    // (which also drops every node removed before). n1 is invalid afterwards.
    //
    // A node that is not reached holds no link from a reached one, so marking
    // it removed without unlinking it, as remove() would, leaves every kept
    // node exactly as remove() leaves it; its key goes when cleanup() rebuilds
    // the keys.
    //
    // With `joinedHeights`, storeys at these heights count as joined wherever
    // both have a node at one plan position, as where the ways between them
    // are unknown: a node at one of the heights also reaches the nodes
    // straight above and below it at the others. The links stay as they are.
    void removeIsolated(T& n1, const std::vector<float>& joinedHeights = {}) {
        const std::string pos = n1.asString();

        Log::add(name, "getting set of all nodes connected to " + pos, false);
        Log::tick();
        const std::vector<bool> reached = reachedFrom(n1, joinedHeights);
        Log::tock();

        Log::add(name, "removing all nodes NOT connected to " + pos, false);
        Log::tick();
        for (int i = 0; i < grid.getNumNodes(); ++i) {
            if (!reached[static_cast<std::size_t>(i)]) grid[i]._idx = -1;
        }
        Log::tock();

        grid.cleanup();
        origins.clear();
        originOfNode.clear();
    }

    // The indices of all nodes reachable from n1, links followed in their
    // stored direction.
    void getConnected(T& n1, std::unordered_set<int>& visited) {
        const std::vector<bool> reached = reachedFrom(n1);
        visited.reserve(static_cast<std::size_t>(std::count(reached.begin(), reached.end(), true)));
        for (std::size_t i = 0; i < reached.size(); ++i) {
            if (reached[i]) visited.insert(static_cast<int>(i));
        }
    }

    // Whether each node is reachable from n1, by index. The worklist is a
    // stack; any order gives the same set.
    std::vector<bool> reachedFrom(const T& n1, const std::vector<float>& joinedHeights = {}) const {
        std::vector<bool> reached(static_cast<std::size_t>(grid.getNumNodes()), false);
        std::vector<int> toVisit = {n1.getIdx()};
        Assert::isBetween(n1.getIdx(), 0, grid.getNumNodes() - 1, "index out of bounds");
        while (!toVisit.empty()) {
            const int idx = toVisit.back();
            toVisit.pop_back();
            if (reached[static_cast<std::size_t>(idx)]) continue;
            reached[static_cast<std::size_t>(idx)] = true;
            const T& n = grid[idx];
            for (int i = 0; i < n._numNeighbors; ++i) {
                const int nIdx = n._neighbors[i];
                Assert::isBetween(nIdx, 0, grid.getNumNodes() - 1, "index out of bounds");
                if (!reached[static_cast<std::size_t>(nIdx)]) toVisit.push_back(nIdx);
            }
            if (std::find(joinedHeights.begin(), joinedHeights.end(), n.z_cm) == joinedHeights.end())
                continue;
            for (const float h : joinedHeights) {
                const T* other = grid.getNodePtrFor(GridPoint(n.x_cm, n.y_cm, h));
                // a node removed before keeps its key until the compaction
                if (other != nullptr && other->getIdx() >= 0 &&
                    !reached[static_cast<std::size_t>(other->getIdx())])
                    toVisit.push_back(other->getIdx());
            }
        }
        return reached;
    }
};
