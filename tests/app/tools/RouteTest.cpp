// Routes of the walk simulator: shortest routes over the grid's links, the
// walked line made from them, and measuring along that line.

#include "tests/app/tools/SimTestSupport.h"
#include "tests/support/BundledSite.h"
#include "tools/sim/RouteFinder.h"
#include "tools/sim/RouteShaper.h"
#include "tools/sim/WalkRoute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using sim::RouteFinder;
using sim::RouteShaper;
using sim::WalkRoute;

// These tests follow a route through its three stages on one small building: RouteFinder yields a
// list of node indices into the grid, RouteShaper turns that list into a polyline, and WalkRoute
// measures along it. The building is built once per suite and shared through the static b, which
// the tests only read. Two further tests outside the fixture feed WalkRoute hand-made points, so
// its arithmetic is checked without a grid.
class RouteOnSmallBuilding : public ::testing::Test {
protected:
    // release() hands ownership from the unique_ptr to the raw static pointer, so the matching
    // delete in TearDownTestSuite is what frees the building.
    static void SetUpTestSuite() { b = simtest::smallBuilding().release(); }
    static void TearDownTestSuite() { delete b; }

    // Gives an index into b->grid, not a node; at() throws for an id that the waypoint table
    // lacks.
    static int nodeAt(const int waypoint) {
        return RouteFinder<MyGridNode>(b->grid).nearestNode(b->floors.gtwp.at(waypoint));
    }

    static double lengthOf(const std::vector<int>& path) {
        double len = 0;
        // Written as i + 1 < size() because size() - 1 would wrap around for an empty path; paths
        // of no or one node have length 0.
        for (size_t i = 0; i + 1 < path.size(); ++i)
            len += RouteFinder<MyGridNode>::distance_cm(b->grid[path[i]], b->grid[path[i + 1]]);
        return len;
    }

    // Walls of the storey at height z that the segment a-b crosses.
    static int wallsCrossed(const Point3& a, const Point3& b2, const float z) {
        // Heights are compared exactly, and a z other than 0 or 380 selects storey 2.
        const Floor& f = z == 0 ? b->floors.f0() : (z == 380 ? b->floors.f1() : b->floors.f2());
        int n = 0;
        for (const Line2& w : f.getObstacles()) n += Line2(a.x, a.y, b2.x, b2.y).getSegmentIntersection(w);
        return n;
    }

    static simtest::Building* b;
};
simtest::Building* RouteOnSmallBuilding::b = nullptr;

TEST_F(RouteOnSmallBuilding, NearestNodeIsTheRasterNodeUnderTheWaypoint) {
    const MyGridNode& n = b->grid[nodeAt(1)];
    // Waypoint 1 lies on the 20 cm raster (300 = 15 × 20, 200 = 10 × 20), so its node matches it
    // exactly, with no rounding.
    EXPECT_EQ(Point3(n.x_cm, n.y_cm, n.z_cm), Point3(300, 200, 0));
    const MyGridNode& up = b->grid[nodeAt(3)];
    EXPECT_EQ(Point3(up.x_cm, up.y_cm, up.z_cm), Point3(1000, 600, 380));
}

TEST_F(RouteOnSmallBuilding, ShortestPathGoesThroughTheDoorOverLinks) {
    const std::vector<int> path = RouteFinder<MyGridNode>(b->grid).shortestPath(nodeAt(1), nodeAt(2));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), nodeAt(1));
    EXPECT_EQ(path.back(), nodeAt(2));

    bool throughDoor = false;
    for (size_t i = 0; i < path.size(); ++i) {
        const MyGridNode& n = b->grid[path[i]];
        // An assignment, not an or: the last node at x = 600 decides. The strict bounds leave out
        // the door's edges at y = 300 and 420.
        if (n.x_cm == 600) throughDoor = n.y_cm > 300 && n.y_cm < 420;
        if (i + 1 < path.size()) {
            bool linked = false;
            for (int k = 0; k < n._numNeighbors; ++k) linked |= n._neighbors[k] == path[i + 1];
            EXPECT_TRUE(linked) << "step " << i << " of the path is not a link";
        }
    }
    EXPECT_TRUE(throughDoor);
    // The door's walkable cells lie from y = 320 to 400: the straight lines
    // over its lowest cell are the shortest way; 45° moves add at most 8 %.
    const double best = std::hypot(300.0, 120.0) + std::hypot(400.0, 120.0);
    // In numbers: 323.1 + 417.6 = 740.7 cm at best, so up to 807.4 cm passes. Straight and 45°
    // moves alone need about 799.4 cm.
    EXPECT_GE(lengthOf(path), best - 0.01);
    EXPECT_LE(lengthOf(path), best * 1.09);
}

TEST_F(RouteOnSmallBuilding, NoPathToAStoreyWithoutStairs) {
    // Waypoint 5 is at z = 720 while the only stairs join 0 and 380. An unreachable goal shows as
    // an empty path, not as an exception.
    EXPECT_TRUE(RouteFinder<MyGridNode>(b->grid).shortestPath(nodeAt(1), nodeAt(5)).empty());
}

TEST_F(RouteOnSmallBuilding, ShapedLineIsStraightenedAndNeverCrossesAWall) {
    const std::vector<int> path = RouteFinder<MyGridNode>(b->grid).shortestPath(nodeAt(1), nodeAt(2));
    const Point3 from = b->floors.gtwp.at(1), to = b->floors.gtwp.at(2);
    const WalkRoute line(RouteShaper<MyGridNode>(b->grid).shape(from, path, to));

    EXPECT_EQ(line.points().front(), from);
    EXPECT_EQ(line.points().back(), to);
    for (size_t i = 0; i + 1 < line.points().size(); ++i) {
        const Point3 &p = line.points()[i], &q = line.points()[i + 1];
        EXPECT_EQ(p.z, 0);
        EXPECT_EQ(wallsCrossed(p, q, 0), 0) << "segment " << i;
    }
    const double best_m = (std::hypot(300.0, 120.0) + std::hypot(400.0, 120.0)) / 100.0;
    // Strictly shorter than the node path, which proves that the 45° zigzag was really cut away.
    EXPECT_LT(line.length_m(), lengthOf(path) / 100.0);
    EXPECT_GE(line.length_m(), best_m - 0.05);
    EXPECT_LE(line.length_m(), best_m * 1.03);
}

TEST_F(RouteOnSmallBuilding, ShapedLineUpstairsRisesSteadilyAndFollowsTheFlight) {
    const std::vector<int> path = RouteFinder<MyGridNode>(b->grid).shortestPath(nodeAt(1), nodeAt(3));
    ASSERT_FALSE(path.empty());
    const WalkRoute line(
        RouteShaper<MyGridNode>(b->grid).shape(b->floors.gtwp.at(1), path, b->floors.gtwp.at(3)));

    float z = 0;
    bool sawStairs = false;
    // Sampling every 5 cm can stop just short of the end, so the end point is checked separately
    // after the loop.
    for (double d = 0; d <= line.length_m(); d += 0.05) {
        const Point3 p = line.at(d);
        EXPECT_GE(p.z, z - 0.01f);
        z = p.z;
        if (line.onStairs(d)) {
            sawStairs = true;
            // the flight runs from x = 100 to 700 between y = 700 and 800
            EXPECT_GE(p.x, 95);
            EXPECT_LE(p.x, 705);
            EXPECT_GE(p.y, 690);
            EXPECT_LE(p.y, 810);
        }
    }
    // Without this the bounds inside the loop could pass by never being tested.
    EXPECT_TRUE(sawStairs);
    EXPECT_EQ(line.points().back().z, 380);
    EXPECT_FALSE(line.onStairs(0));
    EXPECT_FALSE(line.onStairs(line.length_m()));
}

TEST(WalkRoute, MeasuresPositionAndDirectionAlongThePolyline) {
    // The repeated point (300, 0, 0) is dropped, leaving three points and 3 m + 4 m = 7 m.
    const WalkRoute r({Point3(0, 0, 0), Point3(300, 0, 0), Point3(300, 0, 0), Point3(300, 400, 0)});
    EXPECT_EQ(r.points().size(), 3u);
    EXPECT_DOUBLE_EQ(r.length_m(), 7.0);

    struct Case {
        double d_m;
        Point3 pos;
        double dir_rad;
    };
    // Distances outside the line are clamped: -1 gives the start and 9 the end. At 3 m, exactly on
    // the corner, the direction is already that of the segment beginning there.
    for (const Case& c : {Case{-1, {0, 0, 0}, 0}, Case{1.5, {150, 0, 0}, 0}, Case{3, {300, 0, 0}, M_PI / 2},
                          Case{5, {300, 200, 0}, M_PI / 2}, Case{9, {300, 400, 0}, M_PI / 2}}) {
        const Point3 p = r.at(c.d_m);
        EXPECT_NEAR(p.x, c.pos.x, 1e-3) << c.d_m;
        EXPECT_NEAR(p.y, c.pos.y, 1e-3) << c.d_m;
        ASSERT_TRUE(r.direction(c.d_m).has_value());
        EXPECT_NEAR(*r.direction(c.d_m), c.dir_rad, 1e-9) << c.d_m;
    }
    EXPECT_FALSE(r.onStairs(2));
}

TEST(WalkRoute, SteepSegmentsAreStairsAndVerticalOnesHaveNoDirection) {
    // The first segment is about 3.38 m long and rises 190 cm over 280 cm; 3.5 m therefore lies on
    // the vertical one, which has no direction in the plan.
    const WalkRoute r({Point3(0, 0, 0), Point3(280, 0, 190), Point3(280, 0, 400)});
    EXPECT_TRUE(r.onStairs(1.0));
    EXPECT_FALSE(r.direction(3.5).has_value());
    EXPECT_NEAR(*r.direction(1.0), 0.0, 1e-9);

    const WalkRoute single({Point3(5, 5, 5)});
    EXPECT_EQ(single.length_m(), 0.0);
    EXPECT_EQ(single.at(3), Point3(5, 5, 5));
    EXPECT_FALSE(single.direction(0).has_value());
}

} // namespace
