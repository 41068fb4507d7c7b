#include "positioning/floorplan/WallCrossings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The count by its definition: every wall tried, no buckets.
int bruteForce(const std::vector<Line2>& walls, const Point2 a, const Point2 b, const double t0 = 0,
               const double t1 = 1) {
    const double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    if (!(len > 2 * WallIndex::JOINT_cm)) return 0;
    const double tol = WallIndex::JOINT_cm / len;
    std::vector<double> ts;
    for (const Line2& w : walls) {
        const std::optional<double> t = WallIndex::crossing(a, b, w);
        if (t && *t >= t0 && *t < t1 && *t >= tol && *t <= 1 - tol) ts.push_back(*t);
    }
    std::sort(ts.begin(), ts.end());
    int n = 0;
    double last = -1;
    for (const double t : ts) {
        if (n == 0 || t - last > tol) {
            ++n;
            last = t;
        }
    }
    return n;
}

TEST(WallCrossing, WhereTheLineMeetsAWall) {
    struct Case {
        const char* what;
        Line2 wall;
        std::optional<double> t;
    };
    // the line from (0, 0) to (1000, 0)
    const Case cases[] = {
        {"a wall across it", Line2(250, -100, 250, 100), 0.25},
        {"a slanted wall across it", Line2(400, -100, 600, 100), 0.5},
        {"a wall that ends on it", Line2(700, 0, 700, 300), 0.7},
        {"a wall that starts on it from below", Line2(700, -300, 700, 0), 0.7},
        {"a wall that stops short of it", Line2(300, 1, 300, 200), std::nullopt},
        {"a wall beyond its end", Line2(1001, -100, 1001, 100), std::nullopt},
        {"a wall through its end", Line2(1000, -100, 1000, 100), 1.0},
        {"a parallel wall", Line2(0, 50, 1000, 50), std::nullopt},
        {"a collinear wall", Line2(200, 0, 400, 0), std::nullopt},
        {"a point wall", Line2(300, 0, 300, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> t = WallIndex::crossing(Point2(0, 0), Point2(1000, 0), c.wall);
        ASSERT_EQ(t.has_value(), c.t.has_value()) << c.what;
        if (t) {
            EXPECT_NEAR(*t, *c.t, 1e-12) << c.what;
        }
        // the direction of the wall does not matter
        const std::optional<double> back =
            WallIndex::crossing(Point2(0, 0), Point2(1000, 0), Line2(c.wall.p2, c.wall.p1));
        EXPECT_EQ(back, t) << c.what;
    }
}

TEST(WallIndex, CountsEachWallOnceWhereverTheLineMeetsIt) {
    struct Case {
        const char* what;
        std::vector<Line2> walls;
        int expected;
    };
    // the line from (0, 0) to (1000, 0)
    const Case cases[] = {
        {"no walls", {}, 0},
        {"three parallel walls", {{200, -100, 200, 100}, {500, -100, 500, 100}, {800, -100, 800, 100}}, 3},
        {"through the joint of a polyline that crosses", {{300, -100, 300, 0}, {300, 0, 300, 100}}, 1},
        {"into an L through its corner and along one leg", {{300, 0, 300, 100}, {300, 0, 400, 0}}, 1},
        {"through a T-junction", {{300, -100, 300, 100}, {300, 0, 400, 100}}, 1},
        {"through overlapping walls", {{300, -100, 300, 50}, {300, -50, 300, 100}}, 1},
        {"through a wall's free end", {{600, 0, 600, 300}}, 1},
        {"a wall drawn twice", {{400, -100, 400, 100}, {400, 100, 400, -100}}, 1},
        {"two walls 0.5 cm apart are one", {{400, -100, 400, 100}, {400.5f, -100, 400.5f, 100}}, 1},
        {"two walls 2 cm apart are two", {{400, -100, 400, 100}, {402, -100, 402, 100}}, 2},
        // along a wall: only the walls meeting it are crossed, the wall itself is not
        {"along a wall between two cross walls",
         {{300, 0, 700, 0}, {300, -100, 300, 100}, {700, -100, 700, 100}},
         2},
        {"along a wall alone", {{-100, 0, 1100, 0}}, 0},
        {"a wall at either end is not between them", {{0, -100, 0, 100}, {1000, -100, 1000, 100}}, 0},
        {"a wall 0.5 cm from the end is at the end", {{999.5f, -100, 999.5f, 100}}, 0},
        {"a wall 2 cm from the end is between", {{998, -100, 998, 100}}, 1},
    };
    for (const Case& c : cases) {
        for (const float cell : {30.0f, 200.0f, 5000.0f}) {
            const WallIndex index(c.walls, cell);
            EXPECT_EQ(index.count(Point2(0, 0), Point2(1000, 0)), c.expected) << c.what << ", cell " << cell;
            EXPECT_EQ(index.count(Point2(1000, 0), Point2(0, 0)), c.expected)
                << c.what << ", reversed, cell " << cell;
        }
    }
}

TEST(WallIndex, AShortLineCrossesNothing) {
    const WallIndex index({{100, -100, 100, 100}});
    EXPECT_EQ(index.count(Point2(99.5f, 0), Point2(100.5f, 0)), 0);
    EXPECT_EQ(index.count(Point2(100, 0), Point2(100, 0)), 0);
    EXPECT_EQ(index.count(Point2(98, 0), Point2(102, 0)), 1);
}

TEST(WallIndex, WallsFarAwayOrNotFiniteLeaveTheOthersAsTheyAre) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Line2> walls = {{200, -100, 200, 100},
                                      {500, -100, 500, 100},
                                      {1e30f, 0, 1e30f, 10},
                                      {std::nanf(""), -100, 700, 100},
                                      {800, -100, inf, 100}};
    const WallIndex index(walls, 1);
    EXPECT_EQ(index.count(Point2(0, 0), Point2(1000, 0)), 2);
    EXPECT_EQ(index.count(Point2(0, 0), Point2(1000, 0)), bruteForce(walls, Point2(0, 0), Point2(1000, 0)));
    // lines far outside the walls, or to a point at infinity, cross nothing
    EXPECT_EQ(index.count(Point2(-1e30f, 5), Point2(1e30f, 5)),
              bruteForce(walls, Point2(-1e30f, 5), Point2(1e30f, 5)));
    EXPECT_EQ(index.count(Point2(0, 0), Point2(inf, 0)), 0);
    EXPECT_EQ(index.count(Point2(0, 5e9f), Point2(1000, 5e9f)), 0);
}

TEST(WallIndex, PartsOfTheLineCountTheirOwnCrossings) {
    const WallIndex index({{200, -100, 200, 100}, {500, -100, 500, 100}, {800, -100, 800, 100}});
    const Point2 a(0, 0), b(1000, 0);
    EXPECT_EQ(index.count(a, b, 0, 0.3), 1);
    EXPECT_EQ(index.count(a, b, 0.3, 0.9), 2);
    EXPECT_EQ(index.count(a, b, 0.9, 1), 0);
    // a crossing at the border of two parts belongs to the later one
    EXPECT_EQ(index.count(a, b, 0, 0.5), 1);
    EXPECT_EQ(index.count(a, b, 0.5, 1), 2);
    EXPECT_EQ(index.count(a, b, 0.6, 0.4), 0);
}

// Random walls and lines, the buckets against every wall, for bucket sizes
// from much smaller than a wall to larger than the whole area.
TEST(WallIndex, MatchesTheCountOverEveryWall) {
    std::mt19937 gen(42);
    std::uniform_real_distribution<float> coord(-200, 3200), len(-600, 600);
    std::uniform_int_distribution<int> lattice(0, 30), across(-4, 4);
    std::uniform_real_distribution<double> part(0, 1);
    int crossings = 0;
    for (int round = 0; round < 24; ++round) {
        std::vector<Line2> walls;
        const bool onLattice = round % 2 == 1;
        for (int i = 0; i < 150; ++i) {
            if (onLattice) {
                // axis-parallel walls on a 1 m lattice: joints, T-junctions, overlaps, collinear lines
                const float x = 100.0f * lattice(gen), y = 100.0f * lattice(gen);
                const float d = 100.0f * across(gen);
                walls.push_back(i % 2 ? Line2(x, y, x + d, y) : Line2(x, y, x, y + d));
            } else {
                const float x = coord(gen), y = coord(gen);
                walls.push_back(Line2(x, y, x + len(gen), y + len(gen)));
            }
        }
        for (const float cell : {17.0f, 100.0f, 260.0f, 10000.0f}) {
            const WallIndex index(walls, cell);
            for (int q = 0; q < 60; ++q) {
                Point2 a, b;
                if (onLattice && q % 2 == 0) {
                    // along lattice lines and through lattice points
                    a = Point2(100.0f * lattice(gen), 100.0f * lattice(gen));
                    b = (q % 4 == 0) ? Point2(a.x, 100.0f * lattice(gen))
                                     : Point2(100.0f * lattice(gen), a.y);
                    if (q % 8 == 2) b = Point2(100.0f * lattice(gen), 100.0f * lattice(gen));
                } else {
                    a = Point2(coord(gen), coord(gen));
                    b = Point2(coord(gen), coord(gen));
                }
                const int expected = bruteForce(walls, a, b);
                crossings += expected;
                ASSERT_EQ(index.count(a, b), expected)
                    << "round " << round << " cell " << cell << " from (" << a.x << ", " << a.y << ") to ("
                    << b.x << ", " << b.y << ")";
                const double t0 = part(gen), t1 = part(gen);
                ASSERT_EQ(index.count(a, b, t0, t1), bruteForce(walls, a, b, t0, t1))
                    << "round " << round << " cell " << cell << " part " << t0 << " to " << t1;
            }
        }
    }
    // the sets are dense enough that lines cross many walls
    EXPECT_GT(crossings, 10000);
}

// Storeys 0 to 2 of a building whose storeys each have walls across the line
// from (0, 0) to (1000, 0) at x = 100, 500 and 900.
class WallStoreys : public ::testing::Test {
protected:
    static WallIndex across() {
        return WallIndex({{100, -50, 100, 50}, {500, -50, 500, 50}, {900, -50, 900, 50}});
    }
    const WallCrossings building{std::vector<WallIndex>{across(), across(), across()}};
    const Point2 a{0, 0}, b{1000, 0};
};

TEST_F(WallStoreys, OnOneStoreyItsWallsAlone) {
    for (int s = 0; s < 3; ++s) EXPECT_EQ(building.count(a, s, b, s), 3) << s;
    // outside the building there are no walls
    EXPECT_EQ(building.count(a, 3, b, 3), 0);
    EXPECT_EQ(building.count(a, -1, b, -1), 0);
}

TEST_F(WallStoreys, ALineThroughStoreysCountsEachStoreyOnItsShare) {
    // One storey up: each storey holds half of the line, so storey 0 has the
    // wall at 100 and storey 1 those at 500 (the border) and 900.
    EXPECT_EQ(building.count(a, 0, b, 1), 3);
    // Two storeys: storey 0 to x = 250, storey 1 to 750, storey 2 the rest.
    EXPECT_EQ(building.count(a, 0, b, 2), 3);

    // the shares, seen through a building with walls on storey 1 only
    const WallCrossings middle({WallIndex({}), across(), WallIndex({})});
    EXPECT_EQ(middle.count(a, 0, b, 2), 1); // 500 only
    EXPECT_EQ(middle.count(a, 2, b, 0), 1);
    EXPECT_EQ(middle.count(a, 1, b, 1), 3);
    EXPECT_EQ(middle.count(a, 0, b, 1), 2); // 500 and 900
    EXPECT_EQ(middle.count(a, 1, b, 0), 1); // 100
    EXPECT_EQ(middle.count(b, 0, a, 1), 2); // from the other end: 500 and 100
    // the end storey counts only its end of the line, however far it is
    const WallCrossings lowest({across(), WallIndex({}), WallIndex({})});
    EXPECT_EQ(lowest.count(a, 0, b, 2), 1); // 100 only
    EXPECT_EQ(lowest.count(a, 2, b, 0), 1); // 900 only
    // a storey above the building adds none
    EXPECT_EQ(building.count(a, 2, b, 4), 1);
    EXPECT_EQ(building.count(a, -2, b, 0), 1); // 900
    // a line from far above holds almost no share on any storey of the
    // building: none at the start on the lowest storey, where it ends, and
    // only the wall at 500 where it passes the building half-way
    EXPECT_EQ(building.count(a, 2000000000, b, 0), 0);
    EXPECT_EQ(building.count(a, -2000000000, b, 2000000000), 1);
}

TEST_F(WallStoreys, StraightAboveCrossesNoWalls) {
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to) EXPECT_EQ(building.count(Point2(500, 0), from, Point2(500, 0), to), 0);
}

} // namespace
