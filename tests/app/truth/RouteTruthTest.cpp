// The route truth on small buildings: it follows the corridor round a corner
// and rises with the flight, where the defined truth's straight line between
// the two waypoints leaves the corridor and climbs over the whole leg.

#include "app/truth/RouteTruth.h"
#include "app/building/MyGridNode.h"
#include "app/truth/GroundTruthWay.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/factory/GridFactory.h"
#include "positioning/misc/Log.h"
#include "tests/app/tools/SimTestSupport.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

GroundTruthWay way(const std::vector<std::pair<uint64_t, Point3>>& markers) {
    GroundTruthWay w;
    for (const auto& [ts, p] : markers) w.add(ts, p);
    return w;
}

// One storey (z 0): an L-shaped corridor 2 m wide, the arm along x from
// x = 0 to 1000 between y = 0 and 200, the arm along y from y = 0 to 1000
// between x = 800 and 1000.
class LCorridor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        grid = new Grid<MyGridNode>(20);
        Floor f(1100, 1100);
        const std::vector<Point2> outline = {{0, 0},     {1000, 0}, {1000, 1000}, {800, 1000},
                                             {800, 200}, {0, 200},  {0, 0}};
        for (size_t i = 0; i + 1 < outline.size(); ++i)
            f.addObstacle(Line2(outline[i].x, outline[i].y, outline[i + 1].x, outline[i + 1].y));
        const Log::To silent(nullptr);
        GridFactory<MyGridNode>(*grid).addFloor(f, 0);
    }
    static void TearDownTestSuite() { delete grid; }

    static bool inCorridor(const Point3& p) {
        const bool alongX = p.x >= 0 && p.x <= 1000 && p.y >= 0 && p.y <= 200;
        const bool alongY = p.x >= 800 && p.x <= 1000 && p.y >= 0 && p.y <= 1000;
        return p.z == 0 && (alongX || alongY);
    }

    static Grid<MyGridNode>* grid;
};
Grid<MyGridNode>* LCorridor::grid = nullptr;

TEST_F(LCorridor, AtTheIntervalsMiddleTheTruthIsOnTheCorridorNotAcrossTheCorner) {
    const Point3 a(100, 100, 0), b(900, 900, 0);
    const GroundTruthWay w = way({{10000, a}, {30000, b}});
    const RouteTruth truth = RouteTruth::make(*grid, w, {1, 2}, "L.svg");

    // the straight line's middle lies in the empty corner
    EXPECT_FALSE(inCorridor(w.getPosAtTime(20000)));
    const Point3 mid = truth.at(20000);
    EXPECT_TRUE(inCorridor(mid)) << mid.x << ", " << mid.y;
    // half of a route of about 16 m, 8 m from both ends: in the square where the arms meet
    EXPECT_GE(mid.x, 780);
    EXPECT_LE(mid.y, 220);

    for (uint64_t t = 10000; t <= 30000; t += 250) {
        const Point3 p = truth.at(static_cast<double>(t));
        EXPECT_TRUE(inCorridor(p)) << t << ": " << p.x << ", " << p.y;
    }
    EXPECT_EQ(truth.at(10000), a);
    EXPECT_EQ(truth.at(30000), b);
    // clamped outside the markers, like the defined truth
    EXPECT_EQ(truth.at(0), a);
    EXPECT_EQ(truth.at(99999), b);
}

TEST_F(LCorridor, ConstantSpeedOverEachIntervalAndStandingStillOnARepeatedWaypoint) {
    const Point3 a(100, 100, 0), c(700, 100, 0);
    // 6 m in 6 s, then 6 s on the same waypoint, then back in 3 s
    const RouteTruth truth =
        RouteTruth::make(*grid, way({{0, a}, {6000, c}, {12000, c}, {15000, a}}), {1, 3, 3, 1}, "L.svg");
    for (const auto& [t, x] : std::vector<std::pair<double, float>>{
             {1000, 200}, {3000, 400}, {5500, 650}, {6000, 700}, {9000, 700}, {13500, 400}}) {
        const Point3 p = truth.at(t);
        EXPECT_NEAR(p.x, x, 0.5) << t;
        EXPECT_NEAR(p.y, 100, 0.5) << t;
    }
}

TEST_F(LCorridor, AWaypointOffTheGridIsNamedWithItsMarker) {
    try {
        RouteTruth::make(*grid, way({{0, Point3(100, 100, 0)}, {5000, Point3(3000, 3000, 0)}}), {7, 8},
                         "L.svg");
        FAIL() << "nothing thrown";
    } catch (const Exception& e) {
        const std::string m = e.what();
        EXPECT_NE(
            m.find("waypoint 8 (marker 2) at (3000, 3000, 0) cm is not on the walkable grid of 'L.svg'"),
            std::string::npos)
            << m;
        EXPECT_NE(m.find("expected a node within 100 cm"), std::string::npos) << m;
    }
}

// simtest::smallBuilding: a 6 m flight from storey 0 (z 0) to storey 1
// (z 380) along x from 100 to 700 between y = 700 and 800; waypoint 1 at
// (300, 200, 0), waypoint 3 at (1000, 600, 380); storey 2 has no stairs.
class SmallBuilding : public ::testing::Test {
protected:
    static void SetUpTestSuite() { b = simtest::smallBuilding().release(); }
    static void TearDownTestSuite() { delete b; }
    static simtest::Building* b;
};
simtest::Building* SmallBuilding::b = nullptr;

TEST_F(SmallBuilding, OnStairsTheTruthRisesWithTheFlightNotOverTheWholeLeg) {
    const GroundTruthWay w = way({{0, b->floors.gtwp.at(1)}, {20000, b->floors.gtwp.at(3)}});
    const RouteTruth truth = RouteTruth::make(b->grid, w, {1, 3}, "small");

    double firstUp_ms = -1, lastBelow_ms = -1;
    float z = 0;
    for (double t = 0; t <= 20000; t += 50) {
        const Point3 p = truth.at(t);
        EXPECT_GE(p.z, z - 0.01f) << t;
        z = p.z;
        if (p.z > 0 && p.z < 380) {
            if (firstUp_ms < 0) firstUp_ms = t;
            lastBelow_ms = t;
            EXPECT_GE(p.x, 95) << t;
            EXPECT_LE(p.x, 705) << t;
            EXPECT_GE(p.y, 690) << t;
            EXPECT_LE(p.y, 810) << t;
        }
    }
    ASSERT_GE(firstUp_ms, 0);
    // the walk to the flight's foot comes first, at floor level, where the
    // straight line is already a fifth of the way up
    EXPECT_EQ(truth.at(firstUp_ms / 2).z, 0);
    EXPECT_GT(w.getPosAtTime(static_cast<uint64_t>(firstUp_ms / 2)).z, 20);
    // and the climb takes only part of the leg
    EXPECT_LT(lastBelow_ms - firstUp_ms, 0.7 * 20000);
    EXPECT_EQ(truth.at(20000).z, 380);
}

TEST_F(SmallBuilding, NoRouteToAStoreyWithoutStairsNamesBothWaypoints) {
    try {
        RouteTruth::make(b->grid, way({{0, b->floors.gtwp.at(1)}, {9000, b->floors.gtwp.at(5)}}), {1, 5},
                         "small");
        FAIL() << "nothing thrown";
    } catch (const Exception& e) {
        const std::string m = e.what();
        EXPECT_NE(
            m.find("no walkable route over the grid of 'small' joins waypoint 1 (marker 1) at (300, 200, "
                   "0) cm and waypoint 5 (marker 2) at (300, 200, 720) cm"),
            std::string::npos)
            << m;
    }
}

} // namespace
