/*
 * Builds the walkable grid from a building put together in code, without reading a drawing, and
 * checks the result node by node and link by link. The tests of the fixture share one grid that is
 * built once for the suite and that they only read, so their order does not matter. They walk its
 * links to show that everything hangs together, that links run both ways, and that the stairwell
 * landings join the storeys above and below. The last test stands apart and builds its own grid,
 * with a wall through the start cell, to check the error.
 */
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

// A building with the footprint of the evaluation's stairwells: four storeys
// of 70 m by 53 m inside an outer wall, a wall across each storey with two
// doors, and one drawn flight between each pair of storeys.
Helper::VordaFloors testBuilding(const bool blockStart = false) {
    Helper::VordaFloors floors;
    Floor f(7000, 5300);
    f.addObstacle(Line2(100, 100, 6900, 100));
    f.addObstacle(Line2(6900, 100, 6900, 5200));
    f.addObstacle(Line2(6900, 5200, 100, 5200));
    f.addObstacle(Line2(100, 5200, 100, 100));
    // The gaps from 2000 to 2100 and from 4000 to 4100 are the two doors, each five raster steps
    // of 20 cm wide. Without them the half beyond y = 3000 would have no way through on its own
    // storey.
    f.addObstacle(Line2(100, 3000, 2000, 3000));
    f.addObstacle(Line2(2100, 3000, 4000, 3000));
    f.addObstacle(Line2(4100, 3000, 6900, 3000));
    floors.f0() = floors.f1() = floors.f2() = floors.f3() = f;
    // The start cell reaches from 290 to 310 cm in both directions, so this wall cuts right across
    // it without passing through its centre at y = 300.
    if (blockStart) floors.f0().addObstacle(Line2(290, 305, 310, 305));

    floors.s01() = {Stair(Line2(3000, 2000, 3000, 2100), Point2(600, 0))};
    floors.s12() = {Stair(Line2(3000, 2400, 3000, 2500), Point2(600, 0))};
    floors.s23() = {Stair(Line2(3000, 2000, 3000, 2100), Point2(600, 0))};
    return floors;
}

// Exact comparison of floats is sound here because these whole numbers are represented exactly.
// Landings and stair nodes, such as those at 200, give false.
bool isStorey(const float z_cm) {
    return z_cm == 0 || z_cm == 380 || z_cm == 720 || z_cm == 1060;
}

class BuiltGrid : public ::testing::Test {
protected:
    static inline std::unique_ptr<Grid<MyGridNode>> grid;

    static void SetUpTestSuite() {
        grid = std::make_unique<Grid<MyGridNode>>(20);
        Helper::buildTheGrid(*grid, testBuilding());
    }
    static void TearDownTestSuite() { grid.reset(); }
};

} // namespace

TEST_F(BuiltGrid, EverythingIsReachableFromTheStartNode) {
    // Must be the same point from which the build trims the grid, or the count below would be
    // taken from a different place.
    const MyGridNode& start = grid->getNodeFor(GridPoint(300, 300, 0));
    std::vector<bool> seen(grid->getNumNodes(), false);
    std::vector<int> todo = {start.getIdx()};
    seen[start.getIdx()] = true;
    int count = 0;
    while (!todo.empty()) {
        const int idx = todo.back();
        todo.pop_back();
        ++count;
        for (const MyGridNode& n : grid->neighbors((*grid)[idx])) {
            if (!seen[n.getIdx()]) {
                // Marked when pushed, not when popped, so a node with several links enters the
                // list once and `count` equals the number of distinct nodes reached.
                seen[n.getIdx()] = true;
                todo.push_back(n.getIdx());
            }
        }
    }
    EXPECT_EQ(grid->getNumNodes(), count);
    // The ring outside the outer wall is gone, the inside of every storey is there.
    EXPECT_FALSE(grid->hasNodeFor(GridPoint(40, 40, 0)));
    // y = 4000 lies beyond the inner wall at y = 3000, so these points also show that the far half
    // of each storey was kept.
    for (const float z : {0.f, 380.f, 720.f, 1060.f})
        EXPECT_TRUE(grid->hasNodeFor(GridPoint(3500, 4000, z))) << z;
}

TEST_F(BuiltGrid, IndicesAndLinksAreConsistent) {
    for (int i = 0; i < grid->getNumNodes(); ++i) {
        const MyGridNode& n = (*grid)[i];
        ASSERT_EQ(i, n.getIdx());
        ASSERT_LE(n._numNeighbors, 10);
        for (const MyGridNode& o : grid->neighbors(n)) {
            bool back = false;
            // Nodes are compared by address, so the link back must lead to this very node and not
            // merely to one with equal coordinates.
            for (const MyGridNode& p : grid->neighbors(o)) back = back || (&p == &n);
            ASSERT_TRUE(back) << n.asString() << " -> " << o.asString();
        }
    }
}

TEST_F(BuiltGrid, LandingsLieAtTheAlignedMidHeights) {
    const struct {
        const char* name;
        float x, y;
    } landings[] = {{"upper left", 1640, 4940}, {"upper right", 6400, 4940}, {"lower left", 1660, 780}};
    // The exact middles are 190, 550 and 890 cm, which fall between two steps of the 20 cm raster
    // and are taken up to the next one: 200, 560 and 900.
    const float mid[] = {200, 560, 900};
    for (const auto& l : landings) {
        for (const float z : mid) {
            const MyGridNode* n = grid->getNodePtrFor(GridPoint(l.x, l.y, z));
            ASSERT_NE(nullptr, n) << l.name << " " << z;
            EXPECT_EQ(z, n->z_cm);
        }
        // Storeys and landings are the only raster heights near the stairwells.
        EXPECT_FALSE(grid->hasNodeFor(GridPoint(l.x, l.y, 180))) << l.name;
    }

    // Both flights of every landing reach it: walking the links from a landing
    // node reaches the storey below and the storey above.
    for (const auto& l : landings) {
        for (int k = 0; k < 3; ++k) {
            std::set<float> heights;
            std::vector<const MyGridNode*> todo = {&grid->getNodeFor(GridPoint(l.x, l.y, mid[k]))};
            std::set<const MyGridNode*> seen(todo.begin(), todo.end());
            while (!todo.empty()) {
                const MyGridNode* n = todo.back();
                todo.pop_back();
                // A storey node is recorded but not walked through. Otherwise the walk could cross
                // the storey and come back by another stairwell, and would say nothing about this
                // landing's own flights.
                if (isStorey(n->z_cm)) {
                    heights.insert(n->z_cm);
                    continue;
                }
                for (const MyGridNode& o : grid->neighbors(*n)) {
                    if (seen.insert(&o).second) todo.push_back(&o);
                }
            }
            // Entry k belongs to mid[k]: for k = 1 the landing at 560 must reach 380 and 720.
            const float below[] = {0, 380, 720}, above[] = {380, 720, 1060};
            EXPECT_TRUE(heights.count(below[k])) << l.name << " " << mid[k];
            EXPECT_TRUE(heights.count(above[k])) << l.name << " " << mid[k];
        }
    }
}

TEST_F(BuiltGrid, EveryNodeIsAnnotated) {
    int storeyNodes = 0, otherNodes = 0;
    for (const MyGridNode& n : *grid) {
        if (isStorey(n.z_cm)) {
            ++storeyNodes;
            ASSERT_NE(1.0f, n.imp) << n.asString();
        } else {
            ++otherNodes;
            // Never reset: 1 plus the door bonuses of all four storeys.
            ASSERT_GT(n.imp, 1.0f) << n.asString();
            // The upper bound is 1 + 4 x 0.12 = 1.48, a bonus of less than 0.12 from each storey.
            ASSERT_LT(n.imp, 1.0f + 4 * 0.12f) << n.asString();
        }
    }
    // The inside of the outer wall is about 340 x 255 cells per storey, so 300 x 200 leaves a wide
    // margin while still failing if a large part is lost.
    EXPECT_GT(storeyNodes, 4 * 300 * 200);
    EXPECT_GT(otherNodes, 0);
}

TEST(HelperGridTest, BlockedStartCellFails) {
    Grid<MyGridNode> grid(20);
    try {
        Helper::buildTheGrid(grid, testBuilding(true));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // This building was not read from a drawing, so the text names neither layer nor file and
        // describes the wall by its end points alone.
        EXPECT_EQ(
            std::string(e.what()),
            "the walkable grid is empty: the start point (300, 300) on storey 0 is not on a walkable cell: "
            "the start of the trimming, (300.000000, 300.000000) cm on storey 0 at height 0.000000 cm, has "
            "no walkable node: 1 wall segment crosses or touches its cell from (290.000000, 290.000000) to "
            "(310.000000, 310.000000) cm: a wall from (290.000000, 305.000000) to (310.000000, 305.000000) "
            "cm. Everything walkable must be reachable from this point, so its cell must stay free of walls");
    }
}
