// The grid's shortest-path search against the exhaustive answer on small
// grids: every pair of nodes, costs from Floyd-Warshall over the same links,
// asked of one search object one pair after the other.

#include "positioning/grid/GridShortestPath.h"
#include "positioning/grid/Grid.h"
#include "tests/positioning/grid/TestNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using G = Grid<TestNode>;
using Search = GridShortestPath<TestNode>;

// Two storeys of 5 x 4 nodes, 20 cm apart, with 8-neighbour links; the upper
// one lacks a wall of links between x = 40 and x = 60 except at y = 60, so
// that its shortest routes bend; a ramp of three nodes rises from (80, 0, 0)
// to the upper storey's (80, 40, 80); one lone node is linked to nothing.
G twoStoreys() {
    G g(20);
    for (const int z : {0, 80})
        for (int x = 0; x <= 80; x += 20)
            for (int y = 0; y <= 60; y += 20) g.add(TestNode(x, y, z));
    const auto at = [&](const int x, const int y, const int z) {
        return g.getNodePtrFor(GridPoint(x, y, z));
    };
    for (int i = 0; i < g.getNumNodes(); ++i) {
        const TestNode n = g[i];
        for (int dx = -20; dx <= 20; dx += 20) {
            for (int dy = -20; dy <= 20; dy += 20) {
                TestNode* o = at(n.x_cm + dx, n.y_cm + dy, n.z_cm);
                if ((dx == 0 && dy == 0) || o == nullptr) continue;
                const bool acrossWall = n.z_cm == 80 && std::min(n.x_cm, o->x_cm) == 40 && dx != 0 &&
                                        !(n.y_cm == 60 && o->y_cm == 60);
                if (!acrossWall) g.connectUniDir(g[i], *o);
            }
        }
    }
    int prev = at(80, 0, 0)->getIdx();
    for (const int k : {1, 2, 3}) {
        const int r = g.add(TestNode(100, 20 * (k - 1), 20 * k));
        g.connectBiDir(prev, r);
        prev = r;
    }
    g.connectBiDir(prev, at(80, 40, 80)->getIdx());
    g.add(TestNode(200, 200, 0));
    return g;
}

std::vector<std::vector<double>> allPairs(const G& g) {
    const int n = g.getNumNodes();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> d(n, std::vector<double>(n, inf));
    for (int i = 0; i < n; ++i) {
        d[i][i] = 0;
        for (int k = 0; k < g[i]._numNeighbors; ++k)
            d[i][g[i]._neighbors[k]] = Search::distance_cm(g[i], g[g[i]._neighbors[k]]);
    }
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) d[i][j] = std::min(d[i][j], d[i][k] + d[k][j]);
    return d;
}

bool linked(const TestNode& a, const int b) {
    for (int k = 0; k < a._numNeighbors; ++k)
        if (a._neighbors[k] == b) return true;
    return false;
}

TEST(GridShortestPath, EveryRouteIsAsShortAsTheExhaustiveAnswerAndRunsOverLinks) {
    const G g = twoStoreys();
    const Search search(g);
    const std::vector<std::vector<double>> best = allPairs(g);
    int reachable = 0, unreachable = 0;
    for (int from = 0; from < g.getNumNodes(); ++from) {
        for (int to = 0; to < g.getNumNodes(); ++to) {
            const std::vector<int> path = search.shortestPath(from, to);
            // One search object for all pairs answers as a fresh one would.
            EXPECT_EQ(path, Search(g).shortestPath(from, to)) << from << " -> " << to;
            if (std::isinf(best[from][to])) {
                EXPECT_TRUE(path.empty()) << from << " -> " << to;
                ++unreachable;
                continue;
            }
            ++reachable;
            ASSERT_FALSE(path.empty()) << from << " -> " << to;
            EXPECT_EQ(path.front(), from);
            EXPECT_EQ(path.back(), to);
            for (size_t i = 0; i + 1 < path.size(); ++i)
                EXPECT_TRUE(linked(g[path[i]], path[i + 1])) << from << " -> " << to << ", step " << i;
            EXPECT_NEAR(search.length_cm(path), best[from][to], 1e-9) << from << " -> " << to;
        }
    }
    // the lone node and the pairs between the storeys' parts are all there
    EXPECT_GT(unreachable, 2 * (g.getNumNodes() - 1) - 1);
    EXPECT_GT(reachable, 1000);
}

TEST(GridShortestPath, UpperStoreyRoutesGoThroughTheGapAndUpTheRamp) {
    const G g = twoStoreys();
    const Search search(g);
    const int a = g.getNodePtrFor(GridPoint(20, 0, 80))->getIdx();
    const int b = g.getNodePtrFor(GridPoint(80, 0, 80))->getIdx();
    const std::vector<int> across = search.shortestPath(a, b);
    bool throughGap = false;
    for (const int i : across) throughGap |= g[i].x_cm == 40 && g[i].y_cm == 60;
    EXPECT_TRUE(throughGap);

    const int down = g.getNodePtrFor(GridPoint(0, 0, 0))->getIdx();
    const std::vector<int> up = search.shortestPath(down, b);
    bool onRamp = false;
    for (const int i : up) onRamp |= g[i].x_cm == 100;
    EXPECT_TRUE(onRamp);
    EXPECT_EQ(search.shortestPath(b, b), std::vector<int>{b});
}

TEST(GridShortestPath, NearestNodeSkipsRemovedNodesAndTakesTheLowestIndexOnATie) {
    G g(20);
    g.add(TestNode(0, 0, 0));
    g.add(TestNode(40, 0, 0));
    g.add(TestNode(20, 20, 0));
    const Search search(g);
    EXPECT_EQ(search.nearestNode(Point3(20, 0, 0)), 0);
    EXPECT_EQ(search.nearestNode(Point3(21, 0, 0)), 1);
    EXPECT_EQ(search.nearestNode(Point3(20, 15, 0)), 2);
    g.remove(g[0]);
    EXPECT_EQ(search.nearestNode(Point3(0, 0, 0)), 2);
    EXPECT_EQ(Search(G(20)).nearestNode(Point3(0, 0, 0)), -1);
}

} // namespace
