// The grid assembly takes short cuts: storey keys held densely, raster links
// found by key steps, stair candidates found by key, trimming with a bitmap
// and compaction in place. Each is held here against the straightforward way
// on small fixtures: the same nodes in the same order with the same
// neighbour lists, and the same node for every looked-up position.

#include "positioning/grid/factory/GridFactory.h"
#include "tests/positioning/grid/TestNode.h"
#include "tests/support/Quiet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using G = Grid<TestNode>;
using Factory = GridFactory<TestNode>;

std::tuple<float, float, float> pos(const GridPoint& p) {
    return {p.x_cm, p.y_cm, p.z_cm};
}

std::vector<int> links(const TestNode& n) {
    return std::vector<int>(n._neighbors, n._neighbors + n._numNeighbors);
}

// Index in the node vector of the node found for p, or -1.
int found(const G& g, const GridPoint& p) {
    const TestNode* n = g.getNodePtrFor(p);
    return n ? static_cast<int>(n - &*g.begin()) : -1;
}

void expectSameNodes(const G& got, const G& want) {
    ASSERT_EQ(got.getNumNodes(), want.getNumNodes());
    for (int i = 0; i < want.getNumNodes(); ++i) {
        EXPECT_EQ(pos(got[i]), pos(want[i])) << "node " << i;
        EXPECT_EQ(got[i].getIdx(), want[i].getIdx()) << want[i].asString();
        EXPECT_EQ(links(got[i]), links(want[i])) << want[i].asString();
    }
}

// Every raster position of the box at the heights, every position of a node
// of either grid, and a few off-raster positions around each node.
void expectSameLookups(const G& got, const G& want, const float maxX_cm, const float maxY_cm,
                       const std::vector<float>& heights) {
    const float g = static_cast<float>(want.getGridSize_cm());
    int hits = 0;
    for (const float z : heights) {
        for (float x = -g; x <= maxX_cm + g; x += g) {
            for (float y = -g; y <= maxY_cm + g; y += g) {
                const GridPoint p(x, y, z);
                EXPECT_EQ(found(got, p), found(want, p)) << p.asString();
                hits += found(want, p) >= 0;
            }
        }
    }
    for (const G* grid : {&got, &want}) {
        for (const TestNode& n : *grid) {
            for (const float d : {0.0f, 0.4f * g, -0.6f * g}) {
                const GridPoint p(n.x_cm + d, n.y_cm - d, n.z_cm + d);
                EXPECT_EQ(found(got, p), found(want, p)) << p.asString();
            }
        }
    }
    EXPECT_GT(hits, 0);
}

// Links to the raster neighbours as positions are looked up one by one.
void referenceConnectAdjacent(G& grid, TestNode& n1) {
    const int g = grid.getGridSize_cm();
    for (int dx = -g; dx <= g; dx += g) {
        for (int dy = -g; dy <= g; dy += g) {
            if (dx == 0 && dy == 0) continue;
            const TestNode* n2 = grid.getNodePtrFor(
                GridPoint(static_cast<int>(n1.x_cm + dx), static_cast<int>(n1.y_cm + dy), n1.z_cm));
            if (n2) grid.connectUniDir(n1, *n2);
        }
    }
}

// A storey raster, every cell tested against every wall, linked node by node.
void referenceFloor(G& grid, const Factory& fac, const Floor& floor, const float z_cm) {
    const int g = grid.getGridSize_cm();
    for (int x = 0; x < floor.getWidth_cm(); x += g)
        for (int y = 0; y < floor.getDepth_cm(); y += g)
            if (!fac.intersects(GridNodeBBox(GridPoint(x, y, z_cm), g), floor))
                grid.add(TestNode(x, y, z_cm));
    for (TestNode& n : grid)
        if (n.z_cm == z_cm) referenceConnectAdjacent(grid, n);
}

// A flight with every node of the grid tested as its start.
void referenceStair(G& grid, Factory& fac, const Stair& s, const float z1_cm, const float z2_cm) {
    const int num = grid.getNumNodes();
    for (int i = 0; i < num; ++i) {
        TestNode& n = grid[i];
        if (n.getIdx() == -1 || n.z_cm != z1_cm) continue;
        if (!grid.getBBox(n).intersects(s.start)) continue;
        const GridPoint target(n.x_cm + s.dir.x, n.y_cm + s.dir.y, z2_cm);
        if (!grid.hasNodeFor(target)) continue;
        fac.buildStairLine(grid, n, grid.getNodeFor(target));
    }
}

// The kept nodes copied in order, their links renumbered, into a new grid.
G referenceCleanup(const G& grid) {
    std::vector<int> oldToNew(static_cast<std::size_t>(grid.getNumNodes()), -1);
    int next = 0;
    for (int i = 0; i < grid.getNumNodes(); ++i)
        if (grid[i].getIdx() != -1) oldToNew[static_cast<std::size_t>(i)] = next++;
    G res(grid.getGridSize_cm());
    for (const TestNode& n : grid) {
        if (n.getIdx() == -1) continue;
        TestNode copy = n;
        for (int k = 0; k < copy._numNeighbors; ++k) copy._neighbors[k] = oldToNew[copy._neighbors[k]];
        res.addUnaligned(copy);
    }
    return res;
}

// Trimming as remove() of every node a breadth-first search does not reach.
G referenceTrim(G grid, const GridPoint& start) {
    std::set<int> reached;
    std::vector<int> todo = {grid.getNodeFor(start).getIdx()};
    while (!todo.empty()) {
        const int i = todo.back();
        todo.pop_back();
        if (!reached.insert(i).second) continue;
        for (int k = 0; k < grid[i]._numNeighbors; ++k) todo.push_back(grid[i]._neighbors[k]);
    }
    for (int i = 0; i < grid.getNumNodes(); ++i)
        if (!reached.count(i)) grid.remove(grid[i]);
    return referenceCleanup(grid);
}

// Two storeys of 500 x 200 cm: a closed room in the lower one, the outside
// of a ring of walls in the upper one, a drawn flight between them, and a
// landing with two flights, in the order of the evaluation's assembly.
struct Building {
    static constexpr float H0 = 0, H1 = 200;
    Floor lower{500, 200};
    Floor upper{500, 200};
    Stair flight{Line2(105, 155, 125, 175), Point2(300, 0)};
    Stair landingFrom{Line2(310, 25, 310, 55), Point2(-160, 0)};
    Stair landingTo{Line2(310, 145, 310, 175), Point2(-160, 0)};

    Building() {
        // The closed room of the lower storey, 60 x 60 cm.
        lower.addObstacle(Line2(25, 25, 85, 25));
        lower.addObstacle(Line2(85, 25, 85, 85));
        lower.addObstacle(Line2(85, 85, 25, 85));
        lower.addObstacle(Line2(25, 85, 25, 25));
        // The ring of the upper storey: what lies outside it is cut off.
        upper.addObstacle(Line2(15, 15, 485, 15));
        upper.addObstacle(Line2(485, 15, 485, 185));
        upper.addObstacle(Line2(485, 185, 15, 185));
        upper.addObstacle(Line2(15, 185, 15, 15));
    }

    void build(G& grid) const {
        Factory fac(grid);
        quiet([&] {
            fac.reserveFloors({&lower, &upper});
            fac.addFloor(lower, H0);
            fac.addFloor(upper, H1);
            fac.buildStair(flight, H0, H1);
            fac.buildPlatformStair(
                PlatformStair(landingFrom, BBox2(Point2(140, 60), Point2(260, 140)), landingTo), H0, H1);
        });
    }

    void buildByReference(G& grid) const {
        Factory fac(grid);
        quiet([&] {
            referenceFloor(grid, fac, lower, H0);
            referenceFloor(grid, fac, upper, H1);
            referenceStair(grid, fac, flight, H0, H1);
            // The landing of buildPlatformStair: aligned mid height, linked
            // like a storey, one flight from each storey onto it.
            const float mid = fac.align((H0 + H1) / 2);
            std::vector<int> landing;
            for (int x = 140; x <= 260; x += 20)
                for (int y = 60; y <= 140; y += 20) landing.push_back(grid.add(TestNode(x, y, mid)));
            for (const int i : landing) referenceConnectAdjacent(grid, grid[i]);
            referenceStair(grid, fac, landingFrom, H0, mid);
            referenceStair(grid, fac, landingTo, H1, mid);
        });
    }
};

} // namespace

TEST(GridAssemblyReference, StoreysStairsAndLandingEqualTheNodeByNodeAssembly) {
    const Building b;
    G got(20), want(20);
    b.build(got);
    b.buildByReference(want);
    expectSameNodes(got, want);
    expectSameLookups(got, want, 500, 200, {Building::H0, 100, Building::H1});
    // The fixture exercises what it is meant to: stairs removed nodes and
    // off-raster nodes exist.
    int removed = 0, offRaster = 0;
    for (const TestNode& n : want) {
        removed += n.getIdx() == -1;
        offRaster += static_cast<int>(n.x_cm) % 20 != 0 || static_cast<int>(n.z_cm) % 20 != 0;
    }
    EXPECT_GT(removed, 0);
    EXPECT_GT(offRaster, 0);
}

TEST(GridAssemblyReference, TrimmingEqualsRemovingTheUnreachedOneByOne) {
    const Building b;
    G got(20), assembled(20);
    b.build(got);
    b.build(assembled);
    const GridPoint start(300, 100, Building::H0);
    quiet([&] { Factory(got).removeIsolated(got.getNodeFor(start)); });
    const G want = referenceTrim(assembled, start);

    expectSameNodes(got, want);
    expectSameLookups(got, want, 500, 200, {Building::H0, 100, Building::H1});
    // The closed room and the outside of the ring are gone, the upper storey
    // inside the ring is kept.
    EXPECT_LE(got.getNumNodes(), assembled.getNumNodes() - 9 - 39);
    EXPECT_FALSE(got.hasNodeFor(GridPoint(60, 60, Building::H0)));
    EXPECT_FALSE(got.hasNodeFor(GridPoint(0, 100, Building::H1)));
    EXPECT_TRUE(got.hasNodeFor(GridPoint(200, 100, Building::H1)));
}

TEST(GridAssemblyReference, CleanupEqualsCopyingTheKeptNodes) {
    // Removal patterns on a 6 x 5 raster with two off-raster nodes: none,
    // the first, the last, every other node, all but one.
    const std::vector<std::vector<int>> cases = {
        {}, {0}, {31}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, {},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        G g(20);
        Factory fac(g);
        quiet([&] { fac.addFloor(Floor(120, 100), 0); });
        const int a = g.addUnaligned(TestNode(33, 47, 13));
        const int b = g.addUnaligned(TestNode(51, 47, 13));
        g.connectBiDir(a, b);
        g.connectBiDir(a, 0);
        std::vector<int> remove = cases[c];
        if (c == 4)
            for (int i = 1; i < g.getNumNodes(); ++i) remove.push_back(i);
        for (const int i : remove) g.remove(g[i]);
        const G want = referenceCleanup(g);
        quiet([&] { g.cleanup(); });
        SCOPED_TRACE("case " + std::to_string(c));
        expectSameNodes(g, want);
        expectSameLookups(g, want, 120, 100, {0, 20});
    }
}

TEST(GridAssemblyReference, RasterLinksByKeyStepEqualLookupsByPosition) {
    // At 1 cm spacing the key range ends inside the 2^23 cm where float is
    // exact: nodes at its last steps must not link across it. Off-raster and
    // negative-free but unaligned nodes take the lookup by position.
    constexpr float last = Grid<TestNode>::MAX_XY_STEPS - 1;
    const std::vector<GridPoint> points = {
        {0, 0, 0},    {1, 0, 0},       {0, 1, 0},
        {1, 1, 0},    {last, 0, 0},    {last - 1, 0, 0},
        {last, 1, 0}, {last, last, 0}, {last - 1, last - 1, 0},
        {0, last, 0}, {1, last, 0},    {0.4f, 2.6f, 0},
        {2.4f, 1, 0}, {2, 2, 5},       {3, 3, 0},
    };
    G got(1), want(1);
    for (const GridPoint& p : points) {
        got.addUnaligned(TestNode(p.x_cm, p.y_cm, p.z_cm));
        want.addUnaligned(TestNode(p.x_cm, p.y_cm, p.z_cm));
    }
    Factory fac(got);
    for (int i = 0; i < got.getNumNodes(); ++i) {
        fac.connectAdjacent(got[i]);
        referenceConnectAdjacent(want, want[i]);
    }
    expectSameNodes(got, want);
    EXPECT_EQ(links(got[0]), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(links(got[7]), (std::vector<int>{8}));
}

TEST(GridAssemblyReference, DenseStoreyKeysFindWhatTheHashFinds) {
    // Announced before the nodes, after them (their keys move), twice with a
    // wider second raster, and a raster smaller than its storey (the rest
    // stays in the hash); each with removals, re-additions and a cleanup.
    struct Case {
        const char* name;
        std::vector<std::tuple<int, std::uint64_t, std::uint64_t>> before;
        std::vector<std::tuple<int, std::uint64_t, std::uint64_t>> after;
    };
    const std::vector<Case> cases = {
        {"before", {{0, 8, 6}, {40, 8, 6}}, {}},
        {"after", {}, {{0, 8, 6}, {40, 8, 6}}},
        {"widened", {{0, 3, 2}}, {{0, 8, 6}, {0, 2, 9}}},
        {"smaller than the storey", {{0, 4, 3}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G got(20), want(20);
        const auto announce = [&](const auto& rasters) {
            for (const auto& [z, nx, ny] : rasters) got.addRasterKeys(static_cast<float>(z), nx, ny);
        };
        announce(c.before);
        for (G* g : {&got, &want}) {
            for (int x = 0; x < 160; x += 20)
                for (int y = 0; y < 120; y += 20)
                    for (const int z : {0, 40}) g->add(TestNode(x, y, z));
            g->addUnaligned(TestNode(7, 9, 20));
            g->addUnaligned(TestNode(171, 9, 0));
        }
        announce(c.after);
        expectSameLookups(got, want, 160, 120, {0, 20, 40});
        for (G* g : {&got, &want}) {
            g->remove(g->getNodeFor(GridPoint(20, 40, 0)));
            g->remove(g->getNodeFor(GridPoint(140, 100, 40)));
            g->add(TestNode(20, 40, 0));
        }
        expectSameLookups(got, want, 160, 120, {0, 20, 40});
        quiet([&] {
            got.cleanup();
            want.cleanup();
        });
        expectSameNodes(got, want);
        expectSameLookups(got, want, 160, 120, {0, 20, 40});
    }
}
