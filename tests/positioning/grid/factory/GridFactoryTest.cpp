/*
 * Checks what the grid factory builds, step by step: storey rasters with walls, rounding, stair
 * lines, flights with the nodes they block, landings, inverted grids and trimming to a start node.
 * Small helpers turn grids into lists of positions, so that expected results can be written as
 * coordinates and compared exactly. Where a result is too large to write out, a plain scan over
 * the cells or nodes supplies it. Removed nodes keep their place with index -1 until trimming
 * compacts the grid, so node counts taken before that still include them.
 */
#include "positioning/grid/factory/GridFactory.h"
#include "tests/positioning/grid/TestNode.h"
#include "tests/support/Quiet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using G = Grid<TestNode>;
using Factory = GridFactory<TestNode>;

template <typename Fn>
std::string thrownBy(Fn fn) {
    try {
        quiet(fn);
    } catch (const Exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

using Pos = std::tuple<float, float, float>;
Pos pos(const GridPoint& p) {
    return {p.x_cm, p.y_cm, p.z_cm};
}

std::vector<Pos> positions(const G& g) {
    std::vector<Pos> res;
    for (const TestNode& n : g) res.push_back(pos(n));
    return res;
}

std::set<Pos> livePositions(const G& g) {
    std::set<Pos> res;
    for (const TestNode& n : g)
        if (n.getIdx() != -1) res.insert(pos(n));
    return res;
}

std::vector<Pos> neighborPositions(G& g, const TestNode& n) {
    std::vector<Pos> res;
    for (const TestNode& o : g.neighbors(n)) res.push_back(pos(o));
    return res;
}

// Compares addresses, so both nodes must be references into g itself, not copies. It looks at one
// direction only; expectSymmetricLinks() calls it for the way back.
bool linked(G& g, const TestNode& a, const TestNode& b) {
    for (const TestNode& o : g.neighbors(a))
        if (&o == &b) return true;
    return false;
}

// Every link of a live node leads to a live node that links back.
void expectSymmetricLinks(G& g) {
    for (TestNode& n : g) {
        if (n.getIdx() == -1) continue;
        for (const TestNode& o : g.neighbors(n)) {
            EXPECT_NE(o.getIdx(), -1) << n.asString();
            EXPECT_TRUE(linked(g, o, n)) << n.asString() << " -> " << o.asString();
        }
    }
}

// The storey raster as testing every cell against every wall gives it.
std::vector<Pos> plainRaster(const Floor& floor, const float z_cm, const int g) {
    // The empty grid only carries the spacing to a factory whose intersects() is used; no node is
    // added. Columns run outside and rows inside, the order in which addFloor() stores its nodes,
    // so the lists can be compared directly.
    G grid(g);
    const Factory fac(grid);
    std::vector<Pos> res;
    for (int x = 0; x < floor.getWidth_cm(); x += g)
        for (int y = 0; y < floor.getDepth_cm(); y += g)
            if (!fac.intersects(GridNodeBBox(GridPoint(x, y, z_cm), g), floor)) res.emplace_back(x, y, z_cm);
    return res;
}

// A cell reaches 10 cm to each side of its position, so the wall at y = 5 crosses the cells of row
// 0 (-10 to 10), the one at y = 35 those of row 40 (30 to 50), and row 20 stays free.
Floor corridor() {
    // Walls just outside the middle row leave a corridor one node wide.
    Floor f(200, 60);
    f.addObstacle(Line2(-10, 5, 210, 5));
    f.addObstacle(Line2(-10, 35, 210, 35));
    return f;
}

// Two storeys 400 x 100 cm at 0 and 200 cm and one flight of three lines
// from x = 0 on the lower storey to x = 280 on the upper one.
struct TwoStoreys {
    // Must stay ahead of fac, since members are constructed in the order they are declared and the
    // factory is built on the grid.
    G grid{20};
    Factory fac{grid};
    // Crosses the cell borders at y = 10 and 30: the cells at y = 0, 20, 40.
    Stair flight{Line2(5, 5, 5, 45), Point2(280, 0)};

    TwoStoreys() {
        quiet([&] {
            fac.addFloor(Floor(400, 100), 0);
            fac.addFloor(Floor(400, 100), 200);
        });
    }
};

} // namespace

TEST(GridFactoryRaster, SizesAndNeighbourCounts) {
    struct Case {
        const char* name;
        Floor floor;
        int numNodes;
        int minNeighbors, maxNeighbors;
    };
    // The storey of 100.5 cm has a sixth column at x = 100 because positions run while they are
    // below the extent, so it holds 6 x 2 = 12 nodes. With 2 rows each node lies at an edge, which
    // caps the links at 5.
    const Case cases[] = {
        {"open storey", Floor(100, 60), 15, 3, 8},
        {"corridor", corridor(), 10, 1, 2},
        {"far edges exclusive", Floor(100.5f, 40), 12, 3, 5},
    };
    for (const Case& c : cases) {
        G g(20);
        Factory fac(g);
        quiet([&] { fac.addFloor(c.floor, 0); });
        EXPECT_EQ(g.getNumNodes(), c.numNodes) << c.name;
        int lo = 99, hi = 0;
        for (TestNode& n : g) {
            lo = std::min(lo, n._numNeighbors);
            hi = std::max(hi, n._numNeighbors);
        }
        EXPECT_EQ(lo, c.minNeighbors) << c.name;
        EXPECT_EQ(hi, c.maxNeighbors) << c.name;
        expectSymmetricLinks(g);
    }
}

TEST(GridFactoryRaster, OpenStoreyIsRowByRowWithRasterLinks) {
    G g(20);
    Factory fac(g);
    quiet([&] { fac.addFloor(Floor(100, 60), 0); });
    ASSERT_EQ(g.getNumNodes(), 15);
    // Nodes are stored column by column, so with 3 rows the node at (20 i, 20 k) has index 3 i +
    // k: (20, 0) is 3 and (80, 40) is 14.
    EXPECT_EQ(pos(g[0]), Pos(0, 0, 0));
    EXPECT_EQ(pos(g[1]), Pos(0, 20, 0));
    EXPECT_EQ(pos(g[3]), Pos(20, 0, 0));
    EXPECT_EQ(pos(g[14]), Pos(80, 40, 0));
    for (TestNode& n : g) {
        const bool edgeX = n.x_cm == 0 || n.x_cm == 80, edgeY = n.y_cm == 0 || n.y_cm == 40;
        EXPECT_EQ(n._numNeighbors, edgeX && edgeY ? 3 : (edgeX || edgeY ? 5 : 8)) << n.asString();
    }
    EXPECT_THAT(neighborPositions(g, g.getNodeFor(GridPoint(20, 20, 0))),
                testing::ElementsAre(Pos(0, 0, 0), Pos(0, 20, 0), Pos(0, 40, 0), Pos(20, 0, 0),
                                     Pos(20, 40, 0), Pos(40, 0, 0), Pos(40, 20, 0), Pos(40, 40, 0)));
}

TEST(GridFactoryRaster, WallCells) {
    struct Case {
        const char* name;
        Line2 wall;
        std::vector<Pos> dropped;
    };
    // The cell of (40, 20) spans x 30 to 50 and y 10 to 30. A wall counts when it meets a cell's
    // edge: 42 to 48 stays inside and drops nothing, 45 to 55 crosses x = 50 and drops the cells
    // on both sides. Running along x = 50 from 12 to 28 is parallel to that edge and does not
    // count, but going on to 30 touches the corner shared by four cells.
    const Case cases[] = {
        {"strictly inside one cell", Line2(42, 22, 48, 28), {}},
        {"across the border of two cells", Line2(45, 20, 55, 20), {Pos(40, 20, 0), Pos(60, 20, 0)}},
        {"along a cell border between its corners", Line2(50, 12, 50, 28), {}},
        {"along a cell border through a corner",
         Line2(50, 12, 50, 30),
         {Pos(40, 20, 0), Pos(40, 40, 0), Pos(60, 20, 0), Pos(60, 40, 0)}},
        {"from a corner outward", Line2(50, 50, 55, 55), {Pos(40, 40, 0), Pos(60, 40, 0)}},
        {"ending on a cell's edge", Line2(50, 22, 48, 22), {Pos(40, 20, 0), Pos(60, 20, 0)}},
        {"outside the storey", Line2(200, 0, 200, 60), {}},
    };
    for (const Case& c : cases) {
        Floor floor(100, 60);
        floor.addObstacle(c.wall);
        G g(20);
        Factory fac(g);
        quiet([&] { fac.addFloor(floor, 0); });
        std::vector<Pos> dropped;
        for (int x = 0; x < 100; x += 20)
            for (int y = 0; y < 60; y += 20)
                if (!g.hasNodeFor(GridPoint(x, y, 0))) dropped.emplace_back(x, y, 0);
        EXPECT_EQ(dropped, c.dropped) << c.name;
        EXPECT_EQ(positions(g), plainRaster(floor, 0, 20)) << c.name;
    }
}

TEST(GridFactoryRaster, IndexedWallTestEqualsThePlainScan) {
    // Storeys with many kinds of walls: axis-aligned on and off cell borders,
    // diagonal, nearly parallel to the raster, tiny, degenerate, long, and
    // partly outside the storey.
    for (const int seed : {1, 2, 3, 4, 5, 6}) {
        std::mt19937 rnd(seed);
        const float w = 700 + 13 * seed, d = 500 + 7 * seed;
        std::uniform_real_distribution<float> x(-50, w + 50), y(-50, d + 50), len(0, 400), small(-3, 3);
        std::uniform_int_distribution<int> grid10(-2, 80), kind(0, 6);
        Floor floor(w, d);
        for (int i = 0; i < 150; ++i) {
            const float x1 = x(rnd), y1 = y(rnd);
            switch (kind(rnd)) {
            case 0:
                floor.addObstacle(Line2(x1, y1, x(rnd), y(rnd)));
                break;
            case 1: {
                // Odd multiples of 10 are cell borders (30 lies between the cells at 20 and 40)
                // and even ones are cell centres (40), so both kinds of axis-aligned wall can
                // occur.
                const float bx = 10.0f * grid10(rnd);
                floor.addObstacle(Line2(bx, y1, bx, y1 + len(rnd)));
                break;
            }
            case 2: {
                const float by = 10.0f * grid10(rnd);
                floor.addObstacle(Line2(x1, by, x1 + len(rnd), by));
                break;
            }
            case 3:
                floor.addObstacle(Line2(x1, y1, x1 + len(rnd), y1 + small(rnd) * 1e-3f));
                break;
            case 4:
                floor.addObstacle(Line2(x1, y1, x1 + small(rnd), y1 + small(rnd)));
                break;
            case 5:
                floor.addObstacle(Line2(x1, y1, x1, y1));
                break;
            default: {
                const float cx = 10.0f * grid10(rnd), cy = 10.0f * grid10(rnd);
                floor.addObstacle(Line2(cx, cy, cx + 10.0f * grid10(rnd), cy + 10.0f * grid10(rnd)));
            }
            }
        }
        G g(20);
        Factory fac(g);
        quiet([&] { fac.addFloor(floor, 380); });
        const std::vector<Pos> plain = plainRaster(floor, 380, 20);
        EXPECT_EQ(positions(g), plain) << "seed " << seed;
        // 36 x 26 is the raster of the smallest storey, 713 x 507 cm with seed 1. The larger
        // storeys have more positions, so they stay below the bound only if walls removed nodes
        // there as well.
        EXPECT_LT(plain.size(), static_cast<std::size_t>(36 * 26)) << "walls removed nothing";
    }
}

TEST(GridFactoryRaster, AWallWithoutFiniteEndsCrossesEveryCellAsInThePlainScan) {
    Floor floor(100, 60);
    // Such a wall cannot be sorted into a range of cells by its ends, as NaN compares false with
    // everything. The expectation comes from the plain scan, whatever that makes of the NaN.
    floor.addObstacle(Line2(std::nanf(""), 0, 10, 10));
    G g(20);
    Factory fac(g);
    quiet([&] { fac.addFloor(floor, 0); });
    EXPECT_EQ(positions(g), plainRaster(floor, 0, 20));
}

TEST(GridFactoryRaster, StoreysAtDifferentHeightsAreNotLinkedAndStepsAreLogged) {
    G g(20);
    Factory fac(g);
    const std::string log = quiet([&] {
        fac.addFloor(Floor(60, 60), 0);
        fac.addFloor(Floor(60, 60), 380);
    });
    EXPECT_THAT(log, testing::MatchesRegex(
                         "\\[     GridFac\\] adding floor at height 0\\.000000 \\(took: [0-9]+ms\\)\n"
                         "\\[     GridFac\\] connecting all adjacent nodes at height 0\\.000000 "
                         "\\(took: [0-9]+ms\\)\n"
                         "\\[     GridFac\\] adding floor at height 380\\.000000 .*\n"
                         "\\[     GridFac\\] connecting all adjacent nodes at height 380\\.000000 .*\n"));
    ASSERT_EQ(g.getNumNodes(), 18);
    for (TestNode& n : g)
        for (const TestNode& o : g.neighbors(n)) EXPECT_EQ(o.z_cm, n.z_cm);
}

TEST(GridFactoryRounding, AlignAndShrinkAlign) {
    G g(20);
    const Factory fac(g);
    // align() takes the nearest multiple of 20 with halves going up, so 29.9 gives 20 but 30 gives
    // 40.
    EXPECT_EQ(fac.align(29.9f), 20);
    EXPECT_EQ(fac.align(30), 40);
    EXPECT_EQ(fac.align(190), 200);
    EXPECT_EQ(fac.align(550), 560);
    // shrinkAlign() rounds the lower corner up and the upper one down, which keeps the result
    // inside the box: 4778 becomes 4780 and 5128 becomes 5120, while 1560 is already a multiple
    // and stays.
    const BBox2 bb = fac.shrinkAlign(BBox2(Point2(15, 15), Point2(65, 65)));
    EXPECT_EQ(bb.getMin(), Point2(20, 20));
    EXPECT_EQ(bb.getMax(), Point2(60, 60));
    const BBox2 exact = fac.shrinkAlign(BBox2(Point2(1560, 4778), Point2(1730, 5128)));
    EXPECT_EQ(exact.getMin(), Point2(1560, 4780));
    EXPECT_EQ(exact.getMax(), Point2(1720, 5120));
}

TEST(GridFactoryStairLine, A200cmRiseAddsThirteenChainedNodes) {
    G g(20);
    Factory fac(g);
    g.add(TestNode(0, 0, 0));
    g.add(TestNode(280, 0, 200));
    fac.buildStairLine(g, g[0], g[1]);

    ASSERT_EQ(g.getNumNodes(), 15);
    // Each node rises 14 cm and advances 280 / 200 x 14 = 19.6 cm, with the fraction cut off: the
    // 7th is at 137.2, stored as 137, and height 98. The chain stops at 182, as another step would
    // end at 196, only 4 cm below the upper end.
    const std::vector<Pos> expected = {
        {19, 0, 14},   {39, 0, 28},   {58, 0, 42},   {78, 0, 56},   {98, 0, 70},   {117, 0, 84}, {137, 0, 98},
        {156, 0, 112}, {176, 0, 126}, {196, 0, 140}, {215, 0, 154}, {235, 0, 168}, {254, 0, 182}};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(pos(g[2 + i]), expected[i]);
        EXPECT_EQ(g[2 + i]._numNeighbors, 2);
    }
    EXPECT_THAT(neighborPositions(g, g[0]), testing::ElementsAre(Pos(19, 0, 14)));
    EXPECT_THAT(neighborPositions(g, g[1]), testing::ElementsAre(Pos(254, 0, 182)));
    EXPECT_THAT(neighborPositions(g, g[8]), testing::ElementsAre(Pos(117, 0, 84), Pos(156, 0, 112)));
}

TEST(GridFactoryStairLine, TheEndsMayBeGivenEitherWayRound) {
    G g(20);
    Factory fac(g);
    g.add(TestNode(280, 0, 200));
    g.add(TestNode(0, 0, 0));
    // The chain still starts at the lower end, although that is now the second node.
    fac.buildStairLine(g, g[0], g[1]);
    ASSERT_EQ(g.getNumNodes(), 15);
    EXPECT_EQ(pos(g[2]), Pos(19, 0, 14));
    EXPECT_EQ(pos(g[14]), Pos(254, 0, 182));
}

TEST(GridFactoryStairLine, Failures) {
    struct Case {
        const char* name;
        GridPoint upper;
        const char* error;
    };
    // The chain leaves out the last full step of 14 cm, so a line gets floor(rise / 14) - 1 nodes.
    // A rise of 27 gives none and is refused, 28 gives one, at x = 40 / 28 x 14 = 20 and height
    // 14.
    const Case cases[] = {
        {"steep line, two nodes on one raster position",
         {280, 0, 400},
         "two parts of the building need one grid cell"},
        {"rise of 20 cm", {40, 0, 20}, "strange stair issue?!"},
        {"rise of 27 cm", {40, 0, 27}, "strange stair issue?!"},
        {"level ends", {40, 0, 0}, "strange stair issue?!"},
        {"rise of 28 cm", {40, 0, 28}, nullptr},
    };
    for (const Case& c : cases) {
        G g(20);
        Factory fac(g);
        g.add(TestNode(0, 0, 0));
        g.addUnaligned(TestNode(c.upper.x_cm, c.upper.y_cm, c.upper.z_cm));
        if (c.error) {
            EXPECT_THAT(thrownBy([&] { fac.buildStairLine(g, g[0], g[1]); }), testing::HasSubstr(c.error))
                << c.name;
        } else {
            fac.buildStairLine(g, g[0], g[1]);
            ASSERT_EQ(g.getNumNodes(), 3) << c.name;
            EXPECT_EQ(pos(g[2]), Pos(20, 0, 14));
        }
    }
}

// Each node advances 280 / 400 x 14 = 9.8 cm. The 8th lies at (78, 0, 112) and the 9th at (88, 0,
// 126), and both round to the cell (80, 0, 120). The colliding node is not added, so two ends and
// eight chain nodes remain.
TEST(GridFactoryStairLine, SteepLineCollidesFirstAtTheNinthNode) {
    G g(20);
    Factory fac(g);
    g.add(TestNode(0, 0, 0));
    g.add(TestNode(280, 0, 400));
    EXPECT_THAT(
        thrownBy([&] { fac.buildStairLine(g, g[0], g[1]); }),
        testing::StartsWith("two parts of the building need one grid cell: the node "
                            "(88.000000,0.000000,126.000000) of a stair line falls on the cell of the "
                            "node (78.000000,0.000000,112.000000) of a stair line (cells are 20 cm)"));
    ASSERT_EQ(g.getNumNodes(), 10);
    EXPECT_EQ(pos(g[9]), Pos(78, 0, 112));
    EXPECT_EQ(g.getUID(GridPoint(88, 0, 126)), g.getUID(g[9]));
}

TEST(GridFactoryStair, AFlightBuildsOneLinePerTouchedCellAndRemovesTheBlockedNodes) {
    TwoStoreys f;
    const std::set<Pos> before = livePositions(f.grid);
    const std::string log = quiet([&] { f.fac.addStairs({f.flight}, 0, 200); });
    EXPECT_THAT(
        log,
        testing::MatchesRegex(
            "\\[     GridFac\\] adding stairs between 0\\.000000 and 200\\.000000 \\(took: [0-9]+ms\\)\n"));

    ASSERT_EQ(f.grid.getNumNodes(), 2 * 20 * 5 + 3 * 13);
    // A line blocks the nodes within 30 percent of its length from either end, here 0.3 x 280 = 84
    // cm. That takes x = 20 to 80 below and, from 196 on, 200 to 260 above, while the end nodes at
    // 0 and 280 stay.
    for (const float y : {0.0f, 20.0f, 40.0f}) {
        // Lower storey under the first 84 cm, upper storey over the last 84 cm.
        for (const float x : {20.0f, 40.0f, 60.0f, 80.0f})
            EXPECT_FALSE(f.grid.hasNodeFor(GridPoint(x, y, 0)));
        for (const float x : {200.0f, 220.0f, 240.0f, 260.0f})
            EXPECT_FALSE(f.grid.hasNodeFor(GridPoint(x, y, 200)));
        EXPECT_TRUE(f.grid.hasNodeFor(GridPoint(100, y, 0)));
        EXPECT_TRUE(f.grid.hasNodeFor(GridPoint(180, y, 200)));

        TestNode& foot = f.grid.getNodeFor(GridPoint(0, y, 0));
        TestNode& head = f.grid.getNodeFor(GridPoint(280, y, 200));
        // The stair link is appended after the raster links, so it is the last one of each end
        // node.
        EXPECT_EQ(pos(f.grid.getNeighbor(foot, foot._numNeighbors - 1)), Pos(19, y, 14));
        EXPECT_EQ(pos(f.grid.getNeighbor(head, head._numNeighbors - 1)), Pos(254, y, 182));
    }
    std::set<Pos> removed;
    for (const Pos& p : before)
        if (!livePositions(f.grid).count(p)) removed.insert(p);
    EXPECT_EQ(removed.size(), 3u * 8u);
    expectSymmetricLinks(f.grid);
}

TEST(GridFactoryStair, FlightsThatFindNoStartOrNoTargetAddNothing) {
    // The first flight needs a target at x = 500 on a storey 400 cm wide. The second one's edge, x
    // 3 to 7 and y 23 to 27, lies wholly inside the cell of (0, 20) and meets none of its borders,
    // so no start is found.
    const Stair cases[] = {
        Stair(Line2(5, 5, 5, 45), Point2(500, 0)),    // target beyond the upper storey
        Stair(Line2(3, 23, 7, 27), Point2(280, 0)),   // start edge inside one cell
        Stair(Line2(5, 5, 5, 45), Point2(280, 0.1f)), // only off by a fraction: still found
    };
    const int added[] = {0, 0, 3 * 13};
    for (int i = 0; i < 3; ++i) {
        TwoStoreys f;
        const int num = f.grid.getNumNodes();
        quiet([&] { f.fac.buildStair(cases[i], 0, 200); });
        EXPECT_EQ(f.grid.getNumNodes(), num + added[i]) << i;
    }
}

TEST(GridFactoryStair, BlockedNodesByKeyEqualAScanOfTheWholeGrid) {
    // A diagonal line, so that the boxes have width, through a grid that
    // already holds off-raster stair nodes and removed nodes in the boxes.
    TwoStoreys f;
    quiet([&] { f.fac.buildStair(Stair(Line2(25, 5, 25, 25), Point2(280, 0)), 0, 200); });
    f.grid.remove(f.grid.getNodeFor(GridPoint(120, 80, 0)));
    const G before = f.grid;
    G scanned = f.grid;

    const GridPoint e1(100, 80, 0), e2(300, 0, 200);
    f.fac.removeStairBlocked(f.grid, f.grid.getNodeFor(e1), f.grid.getNodeFor(e2));

    // The boxes span the first and last 30 percent of the line: x 100 to 160, y 56 to 80 and
    // heights 0 to 60 at the foot, x 240 to 300, y 0 to 24 and heights 140 to 200 at the head.
    const Point3 p1 = e1, p2 = e2;
    BBox3 start, end;
    start.add(p1);
    start.add(p1 + (p2 - p1) * 0.3f);
    end.add(p2);
    end.add(p2 + (p1 - p2) * 0.3f);
    // Removal only marks a node and leaves it in place, so it can go on inside the loop. The ends
    // themselves lie in the boxes and have to be skipped.
    for (TestNode& n : scanned) {
        if (n == e1 || n == e2) continue;
        if (start.contains(n) || end.contains(n)) scanned.remove(n);
    }

    ASSERT_EQ(f.grid.getNumNodes(), scanned.getNumNodes());
    // At the foot the box holds 4 x 2 raster nodes, less the start and the one removed above,
    // which leaves 6. At the head it holds (300, 20, 200) and, in both earlier lines, the nodes at
    // x = 255 and 274, so 6 + 1 + 4 = 11 are newly removed.
    int removedHere = 0, offRaster = 0;
    for (int i = 0; i < scanned.getNumNodes(); ++i) {
        EXPECT_EQ(f.grid[i].getIdx(), scanned[i].getIdx()) << scanned[i].asString();
        if (scanned[i].getIdx() == -1) {
            EXPECT_EQ(f.grid[i]._numNeighbors, 0);
        } else {
            EXPECT_EQ(neighborPositions(f.grid, f.grid[i]), neighborPositions(scanned, scanned[i]));
        }
        if (before[i].getIdx() != -1 && f.grid[i].getIdx() == -1) {
            ++removedHere;
            offRaster += std::fmod(f.grid[i].x_cm, 20.0f) != 0;
        }
    }
    // 6 storey nodes at the foot, the far end of the neighbouring line and
    // four nodes of the two earlier lines near the head.
    EXPECT_EQ(removedHere, 11);
    EXPECT_EQ(offRaster, 4);
    EXPECT_FALSE(f.grid.hasNodeFor(GridPoint(300, 20, 200)));
    EXPECT_TRUE(f.grid.hasNodeFor(e1));
    EXPECT_TRUE(f.grid.hasNodeFor(e2));
}

TEST(GridFactoryStair, LandingStairLinksBothStoreysOverALandingAtMidHeight) {
    G g(20);
    Factory fac(g);
    quiet([&] {
        fac.addFloor(Floor(800, 100), 0);
        fac.addFloor(Floor(800, 100), 380);
    });
    const int storeyNodes = g.getNumNodes();
    // The landing's height is the middle, 190, rounded to 200, and its box shrinks to x 300 to 380
    // and y 20 to 60, 5 x 3 nodes. Both start edges cross the cells of rows 20 and 40, so each
    // flight has two lines, which meet the landing's sides at x = 20 + 280 = 300 and x = 660 - 280
    // = 380.
    const PlatformStair ps(Stair(Line2(25, 15, 25, 35), Point2(280, 0)),
                           BBox2(Point2(295, 15), Point2(385, 65)),
                           Stair(Line2(665, 15, 665, 35), Point2(-280, 0)));
    const std::string log = quiet([&] { fac.buildPlatformStair(ps, 0, 380); });
    EXPECT_EQ(log, "");

    // 5 x 3 landing nodes, two lines of 13 up to it and two of 11 down to it.
    ASSERT_EQ(g.getNumNodes(), storeyNodes + 15 + 2 * 13 + 2 * 11);
    for (int i = storeyNodes; i < storeyNodes + 15; ++i) EXPECT_EQ(g[i].z_cm, 200);
    EXPECT_EQ(pos(g[storeyNodes]), Pos(300, 20, 200));
    EXPECT_EQ(pos(g[storeyNodes + 14]), Pos(380, 60, 200));
    EXPECT_EQ(g.getNodeFor(GridPoint(340, 40, 200))._numNeighbors, 8);

    for (const float y : {20.0f, 40.0f}) {
        TestNode& up = g.getNodeFor(GridPoint(300, y, 200));
        // The upper flight rises 180 cm in 11 nodes, advancing 280 / 180 x 14 = 21.8 cm each: the
        // first is at x = 401 and height 214, the last at x = 619 and height 354.
        TestNode& down = g.getNodeFor(GridPoint(380, y, 200));
        EXPECT_THAT(neighborPositions(g, up), testing::Contains(Pos(274, y, 182)));
        EXPECT_THAT(neighborPositions(g, g.getNodeFor(GridPoint(20, y, 0))),
                    testing::Contains(Pos(39, y, 14)));
        // The second chain runs from the landing, its lower end, up to the upper storey.
        EXPECT_THAT(neighborPositions(g, down), testing::Contains(Pos(401, y, 214)));
        EXPECT_THAT(neighborPositions(g, g.getNodeFor(GridPoint(660, y, 380))),
                    testing::Contains(Pos(619, y, 354)));
    }
    expectSymmetricLinks(g);
}

TEST(GridFactoryInverted, CoversTheFootprintExceptTheLastRow) {
    G walk(20);
    Factory fac(walk);
    Floor floor(100, 120);
    floor.addObstacle(Line2(45, 42, 55, 42));   // drops (40, 40) and (60, 40)
    floor.addObstacle(Line2(25, 102, 35, 102)); // drops (20, 100) and (40, 100)
    quiet([&] { fac.addFloor(floor, 0); });

    G inv(20);
    GridFactory<TestNode> invFac(inv);
    invFac.addInverted(walk, 0);
    // The dropped cells (20, 100) and (40, 100) lie in the last row, y = 100, which the inverted
    // grid leaves out, so just the other two come back.
    EXPECT_EQ(positions(inv), (std::vector<Pos>{{40, 40, 0}, {60, 40, 0}}));

    G other(20);
    GridFactory<TestNode> otherFac(other);
    otherFac.addInverted(walk, 380);
    EXPECT_EQ(other.getNumNodes(), 5 * 5) << "every position of the footprint but the last row";
    EXPECT_FALSE(other.hasNodeFor(GridPoint(0, 100, 380)));
    EXPECT_TRUE(other.hasNodeFor(GridPoint(80, 80, 380)));

    G empty(20), none(20);
    GridFactory<TestNode>(none).addInverted(empty, 0);
    EXPECT_EQ(none.getNumNodes(), 0);
}

TEST(GridFactoryInverted, AnOffRasterMinimumIsNotAligned) {
    G walk(20);
    // The footprint now starts at x = 9, and the scan begins there instead of at a multiple of 20,
    // so add() refuses the first position.
    walk.addUnaligned(TestNode(9, 0, 14));
    walk.add(TestNode(40, 40, 0));
    G inv(20);
    EXPECT_EQ(thrownBy([&] { GridFactory<TestNode>(inv).addInverted(walk, 0); }),
              "element's x is not aligned!");
}

TEST(GridFactoryTrim, KeepsOnlyTheComponentOfTheStartNode) {
    G g(20);
    Factory fac(g);
    quiet([&] {
        fac.addFloor(Floor(100, 60), 0);
        fac.addFloor(Floor(60, 60), 380);
    });
    const std::string log = quiet([&] { fac.removeIsolated(g.getNodeFor(GridPoint(20, 20, 380))); });
    EXPECT_THAT(log,
                testing::MatchesRegex(
                    "\\[     GridFac\\] getting set of all nodes connected to \\(20\\.000000,20\\.000000,"
                    "380\\.000000\\) \\(took: [0-9]+ms\\)\n"
                    "\\[     GridFac\\] removing all nodes NOT connected to "
                    "\\(20\\.000000,20\\.000000,380\\.000000\\) "
                    "\\(took: [0-9]+ms\\)\n"
                    "\\[        Grid\\] memory: .* MB in 24 nodes\n"
                    "\\[        Grid\\] running grid cleanup .*\n"
                    "\\[        Grid\\] rebuilding UID hashes .*\n"
                    "\\[        Grid\\] memory: .* MB in 9 nodes\n"));
    ASSERT_EQ(g.getNumNodes(), 9);
    for (int i = 0; i < 9; ++i) {
        // Compaction moves and renumbers the nodes, so index, place and lookup have to agree
        // again.
        EXPECT_EQ(g[i].getIdx(), i);
        EXPECT_EQ(g[i].z_cm, 380);
        EXPECT_EQ(g.getNodePtrFor(g[i]), &g[i]);
    }
    expectSymmetricLinks(g);
}

// Storeys joined at unknown places: from a reached node at one of the joined
// heights, the nodes straight above and below it at the others are reached
// too, and no link is added; a storey at another height stays cut off.
TEST(GridFactoryTrim, KeepsStoreysJoinedWhereTheyOverlapOnlyAtTheJoinedHeights) {
    const auto trimmed = [](G& g, const std::vector<float>& joined) {
        Factory fac(g);
        quiet([&] {
            for (const float z : {0.0f, 200.0f, 400.0f}) fac.addFloor(Floor(400, 60), z);
            fac.removeIsolated(g.getNodeFor(GridPoint(0, 20, 0)), joined);
        });
    };
    // Without joined heights just the links count, so the start's storey of 20 x 3 nodes is left.
    // With 0 and 200 joined the second storey stays whole too, which gives twice as many.
    G drawn(20);
    trimmed(drawn, {});
    G unknown(20);
    trimmed(unknown, {0, 200});
    EXPECT_FALSE(drawn.hasNodeFor(GridPoint(380, 40, 200)));
    EXPECT_TRUE(unknown.hasNodeFor(GridPoint(380, 40, 200)));
    EXPECT_FALSE(unknown.hasNodeFor(GridPoint(380, 40, 400)));
    EXPECT_EQ(unknown.getNumNodes(), 2 * drawn.getNumNodes());
    for (int i = 0; i < unknown.getNumNodes(); ++i) {
        EXPECT_EQ(unknown[i].getIdx(), i);
        for (int k = 0; k < unknown[i]._numNeighbors; ++k)
            ASSERT_EQ(unknown[unknown[i]._neighbors[k]].z_cm, unknown[i].z_cm);
    }
    expectSymmetricLinks(unknown);
}

TEST(GridFactoryTrim, DropsBlockedNodesAndWhatTheyCutOff) {
    // The corridor's lines block its row from x = 0 to 84: beyond the foot of
    // the stair the lower corridor is cut off from the start.
    G g(20);
    Factory fac(g);
    quiet([&] {
        fac.addFloor(corridor(), 0);
        fac.addFloor(Floor(400, 60), 200);
        fac.buildStair(Stair(Line2(5, 5, 5, 25), Point2(280, 0)), 0, 200);
        fac.removeIsolated(g.getNodeFor(GridPoint(0, 20, 0)));
    });
    EXPECT_FALSE(g.hasNodeFor(GridPoint(100, 20, 0)));
    EXPECT_TRUE(g.hasNodeFor(GridPoint(380, 40, 200)));
    // What remains is the foot, 13 stair nodes and the upper storey of 20 x 3 nodes less the 4
    // blocked near the head. Below, x = 20 to 80 is blocked and 100 to 180 cut off. The start edge
    // also crosses row 0, but the corridor has no node there, so one line is built.
    EXPECT_EQ(g.getNumNodes(), 1 + 13 + 20 * 3 - 4);

    // Everything left is reachable from the start.
    std::unordered_set<int> reached;
    fac.getConnected(g.getNodeFor(GridPoint(0, 20, 0)), reached);
    EXPECT_EQ(static_cast<int>(reached.size()), g.getNumNodes());
    for (int i = 0; i < g.getNumNodes(); ++i) EXPECT_EQ(g[i].getIdx(), i);
    expectSymmetricLinks(g);
}
