/*
 * Exercises the grid factory at its limits and checks what its error texts say. The raster
 * counting is compared with the plain loop it has to agree with, then tried on extents far past
 * any building, and a storey too large for the grid has to be refused while the grid is still
 * empty. The remaining tests provoke collisions between flights, storeys and landings, failed
 * lookups and a storey without walls. Failures are read back as text with stderr captured
 * meanwhile, so a missing throw shows up as a differing string.
 */
#include "positioning/grid/factory/GridFactory.h"
#include "positioning/grid/factory/GridImportance.h"
#include "tests/positioning/grid/TestNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using G = Grid<TestNode>;
using Factory = GridFactory<TestNode>;

struct ImpNode : public TestNode {
    float imp = 1.0f;
    ImpNode(const float x, const float y, const float z) : TestNode(x, y, z) {}
};

// Runs fn and returns the text of the Exception it throws. The placeholder returned otherwise
// matches no expected message, so a call that wrongly succeeds still fails the caller's
// comparison. GoogleTest allows one stderr capture at a time, so fn must not start its own.
template <typename Fn>
std::string thrownBy(Fn fn) {
    testing::internal::CaptureStderr();
    std::string what = "<nothing thrown>";
    try {
        fn();
    } catch (const Exception& e) {
        what = e.what();
    }
    testing::internal::GetCapturedStderr();
    return what;
}

// The count of the raster loop the factory used to run, x += g while x < extent.
std::uint64_t loopCount(const float extent_cm, const int g) {
    // The position is counted in 64 bits but compared as float, so the rounding of large positions
    // is part of the expected count. By 20, an extent of 20 gives 1 (x = 0) and 20.0001 gives 2 (x
    // = 0 and 20).
    std::uint64_t n = 0;
    for (std::int64_t x = 0; static_cast<float>(x) < extent_cm; x += g) ++n;
    return n;
}

} // namespace

TEST(GridFactoryRasterCount, EqualsTheRasterLoopWithoutRunningIt) {
    const float bundledWidth = static_cast<float>(2880 * static_cast<double>(static_cast<float>(2.822222)));
    for (const int g : {20, 25, 7, 1}) {
        for (const float extent : {0.0f, -5.0f, 0.5f, 19.99f, 20.0f, 20.0001f, 100.5f, 140.0f, 5418.6665f,
                                   bundledWidth, 123456.79f, 1048575.0f * 20, 16777217.0f, 20971521.0f}) {
            const std::uint64_t want = loopCount(extent, g);
            // Beyond RASTER_COUNT_EXACT steps no grid holds the raster; the count is the quotient rounded up.
            if (want <= Factory::RASTER_COUNT_EXACT) {
                EXPECT_EQ(Factory::rasterCount(extent, g), want) << extent << " by " << g;
            } else {
                EXPECT_NEAR(static_cast<double>(Factory::rasterCount(extent, g)), static_cast<double>(want),
                            1)
                    << extent << " by " << g;
            }
        }
    }
    // Not a number compares false with every position, so the loop would not run once and the
    // count is 0. Node counts are the product of both axes: 100 x 60 cm by 20 gives 5 x 3 = 15,
    // and an axis of 0 leaves 0.
    EXPECT_EQ(Factory::rasterCount(std::nanf(""), 20), 0u);
    EXPECT_EQ(Factory::rasterNodes(Floor(100, 60), 20), 15u);
    EXPECT_EQ(Factory::rasterNodes(Floor(100, 0), 20), 0u);
}

TEST(GridFactoryRasterCount, HugeExtentsAreCountedIn64BitsWithoutOverflow) {
    struct Case {
        float extent_cm;
        std::uint64_t atLeast;
    };
    // 10^5 and 10^9 drawing units of 2.82 cm, the widest float, infinity
    const Case cases[] = {{282222.2f, 14112},
                          {2822222000.0f, 141111100},
                          {3.4e38f, std::uint64_t(9e18)},
                          {std::numeric_limits<float>::infinity(), std::uint64_t(9e18)}};
    for (const Case& c : cases) EXPECT_GE(Factory::rasterCount(c.extent_cm, 20), c.atLeast) << c.extent_cm;
    EXPECT_EQ(Factory::rasterNodes(Floor(3.4e38f, 3.4e38f), 20), UINT64_MAX);
    EXPECT_EQ(Factory::rasterNodes(Floor(2822222000.0f, 5418.7f), 20), 141111104ull * 271);
    EXPECT_EQ(thrownBy([] { Factory::rasterCount(100, 0); }), "grid spacing of 0 cm; expected at least 1 cm");
}

TEST(GridFactoryRasterCount, AStoreyBeyondTheGridsKeysOrIndicesIsRefusedBeforeAnyNodeIsAdded) {
    struct Case {
        const char* name;
        Floor floor;
        std::string says;
    };
    // The cases break different limits: 28222220 / 20 = 1411111 positions exceed the 1048576 an
    // axis may have, while 20000000 / 20 = 1000000 fit on each axis but multiply to 10^12 nodes,
    // above 2147483647.
    const Case cases[] = {
        {"10^9 units wide", Floor(2822222000.0f, 5418.7f),
         "at height 0 cm is 2.82222e+09 x 5418.7 cm, a raster of 141111104 x 271 positions of 20 cm, more "
         "than a "
         "grid holds (at most 1048576 positions along x and y, and 2147483647 nodes in all); expected the "
         "extent "
         "of a building"},
        {"10^7 x 10^7 units", Floor(28222220.0f, 28222220.0f), "a raster of 1411111 x 1411111 positions"},
        {"within the keys, beyond the indices", Floor(20000000.0f, 20000000.0f),
         "a raster of 1000000 x 1000000 positions"},
        {"infinite", Floor(std::numeric_limits<float>::infinity(), 10),
         "a raster of 9000000000000000000 x 1"},
    };
    for (const Case& c : cases) {
        G g(20);
        Factory fac(g);
        Floor named = c.floor;
        named.setOrigin("layer 'floor_0' of 'plan.svg'");
        const std::string got = thrownBy([&] { fac.addFloor(named, 0); });
        EXPECT_THAT(got,
                    testing::StartsWith("the storey of layer 'floor_0' of 'plan.svg' at height 0 cm is "))
            << c.name;
        EXPECT_THAT(got, testing::HasSubstr(c.says)) << c.name;
        EXPECT_EQ(g.getNumNodes(), 0) << c.name;
    }
}

TEST(GridFactoryCollisions, TwoPartsNeedingOneCellAreBothNamed) {
    struct Case {
        const char* name;
        std::vector<Stair> flights;
        float middleStorey_cm; // another storey in between; 0 for none
        bool landing;
        std::string says;
    };
    const std::string a = "the flight drawn as segment 2 of path 'a' at line 3 on layer 's' of 'plan.svg'";
    const std::string b = "the flight drawn as segment 2 of path 'b' at line 4 on layer 's' of 'plan.svg'";
    // A position belongs to the cell of the nearest multiple of 20. The 7th node of a sits at x =
    // 137 and that of b, coming from 280, at x = 142, both at height 98, so both round to (140, 0,
    // 100). A storey at 100 cm has a raster node in that same cell, which gives the second case.
    const std::vector<Case> cases = {
        {"crossing flights",
         {Stair(Line2(5, 5, 5, 35), Point2(280, 0), a), Stair(Line2(285, 5, 285, 35), Point2(-280, 0), b)},
         0,
         false,
         "two parts of the building need one grid cell: the node (142.000000,0.000000,98.000000) of " + b +
             " between heights 0 and 200 cm falls on the cell of the node (137.000000,0.000000,98.000000) "
             "of " +
             a +
             " between heights 0 and 200 cm (cells are 20 cm); flights must not cross each other or a "
             "landing"},
        {"flight through a storey",
         {Stair(Line2(5, 5, 5, 35), Point2(280, 0), a)},
         100,
         false,
         "the node (137.000000,0.000000,98.000000) of " + a +
             " between heights 0 and 200 cm falls on the cell of the node (140.000000,0.000000,100.000000) "
             "of "
             "the storey raster at height 100 cm"},
        {"flight without a name",
         {Stair(Line2(5, 5, 5, 35), Point2(280, 0))},
         100,
         false,
         "of a flight between heights 0 and 200 cm falls on the cell"},
    };
    for (const Case& c : cases) {
        G g(20);
        Factory fac(g);
        const std::string got = thrownBy([&] {
            fac.addFloor(Floor(400, 40), 0);
            fac.addFloor(Floor(400, 40), 200);
            if (c.middleStorey_cm != 0) fac.addFloor(Floor(400, 40), c.middleStorey_cm);
            fac.addStairs(c.flights, 0, 200);
        });
        EXPECT_THAT(got, testing::HasSubstr(c.says)) << c.name;
    }

    // A landing built where a drawn flight already passes at its height.
    G g(20);
    Factory fac(g);
    // The drawn flight rises 380 cm over 560 cm, so it passes x = 280 at 190 cm, which rounds to
    // 200, the height of the landing. The landing's box shrinks to the raster row y = 20, and its
    // first node is the one that collides.
    const PlatformStair ps(Stair(Line2(25, 5, 25, 35), Point2(280, 0)),
                           BBox2(Point2(280, 15), Point2(320, 25)),
                           Stair(Line2(665, 5, 665, 35), Point2(-280, 0)), "the west stairwell");
    const std::string got = thrownBy([&] {
        fac.addFloor(Floor(800, 40), 0);
        fac.addFloor(Floor(800, 40), 380);
        fac.addStairs({Stair(Line2(5, 5, 5, 35), Point2(560, 0), a)}, 0, 380);
        fac.buildPlatformStair(ps, 0, 380);
    });
    EXPECT_THAT(got,
                testing::HasSubstr("the node (280.000000,20.000000,200.000000) of the landing of the west "
                                   "stairwell at height 200 cm falls on the cell of the node"));
    EXPECT_THAT(got, testing::HasSubstr("of " + a + " between heights 0 and 380 cm"));
}

TEST(GridPlaceMessages, LookupsAndCollisionsNameThePositions) {
    G g(20);
    g.add(TestNode(40, 20, 0));
    EXPECT_THAT(thrownBy([&] { g.getNodeFor(GridPoint(300, 300, 0)); }),
                testing::EndsWith("element not found! no node at (300.000000,300.000000,0.000000)"));
    // 45, 15 and 2 round to 40, 20 and 0, so the unaligned node lands on the one already there.
    EXPECT_THAT(
        thrownBy([&] { g.addUnaligned(TestNode(45, 15, 2)); }),
        testing::EndsWith("node's UID is already taken! (45.000000,15.000000,2.000000) falls on the raster "
                          "position of the node (40.000000,20.000000,0.000000) (index 0)"));
}

TEST(GridPlaceMessages, AStoreyWithoutWallsNamesItsHeightAndFootprint) {
    Grid<ImpNode> g(20);
    GridFactory<ImpNode> fac(g);
    testing::internal::CaptureStderr();
    fac.addFloor(Floor(100, 60), 380);
    std::string got;
    try {
        // The open storey fills its whole raster of 5 x 3 nodes, so no position is left over for
        // the inverted grid. The text gives the outermost node positions, 80 and 40, not the
        // storey's extents of 100 and 60.
        GridImportance().addImportance(g, 380);
    } catch (const Exception& e) {
        got = e.what();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(got,
                testing::HasSubstr("inverted grid is empty! every raster position of the grid's footprint "
                                   "(x 0.000000 to 80.000000 cm, y 0.000000 to 40.000000 cm) at height "
                                   "380.000000 cm is walkable"));
}
