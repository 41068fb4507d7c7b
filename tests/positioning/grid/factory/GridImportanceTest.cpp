#include "positioning/grid/factory/GridImportance.h"
#include "positioning/grid/factory/GridFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {

struct ImpNode : public GridNode, public GridPoint {
    float imp = 1.0f;
    ImpNode(const float x_cm, const float y_cm, const float z_cm) : GridNode(), GridPoint(x_cm, y_cm, z_cm) {}
};

using ImpGrid = Grid<ImpNode>;

std::string thrownMessage(const auto& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The door bonus of a node d_m metres from the nearest door or staircase node.
double doorBonus(const float d_m) {
    static const Distribution::Normal<float> favorDoors(0, 1);
    return 0.3 * favorDoors.getProbability(d_m);
}

// Distance in metres from p to the nearest node of `nodes`, by a linear scan,
// with the same single-precision arithmetic as the index.
float nearest_m(const GridPoint& p, const std::vector<GridPoint>& nodes) {
    float best = std::numeric_limits<float>::infinity();
    for (const GridPoint& n : nodes) {
        const float dx = p.x_cm - n.x_cm, dy = p.y_cm - n.y_cm, dz = p.z_cm - n.z_cm;
        best = std::min(best, dx * dx + dy * dy + dz * dz);
    }
    return std::sqrt(best) / 100;
}

std::vector<GridPoint> wallPositions(const ImpGrid& g, const float z_cm) {
    ImpGrid inv(g.getGridSize_cm());
    GridFactory<ImpNode>(inv).addInverted(g, z_cm);
    return std::vector<GridPoint>(inv.begin(), inv.end());
}

// The importance of one storey's nodes before any door bonus.
float wallImp(const ImpGrid& g, const ImpNode& n) {
    return 1.0f + GridImportance().getWallImportance(nearest_m(n, wallPositions(g, n.z_cm)));
}

// Doors and staircases of the storey at z_cm, read back from a grid annotated
// by a single call: exactly these nodes got the bonus at distance 0.
std::vector<GridPoint> doorsOf(ImpGrid g, const float z_cm) {
    GridImportance().addImportance(g, z_cm);
    const std::vector<GridPoint> walls = wallPositions(g, z_cm);
    std::vector<GridPoint> doors;
    for (const ImpNode& n : g) {
        if (n.z_cm != z_cm) continue;
        const float base = 1.0f + GridImportance().getWallImportance(nearest_m(n, walls));
        if (n.imp == static_cast<float>(base + doorBonus(0))) doors.push_back(n);
    }
    return doors;
}

bool contains(const std::vector<GridPoint>& v, const GridPoint& p) {
    for (const GridPoint& q : v) {
        if (q == p) return true;
    }
    return false;
}

// A storey 4 m by 2.2 m split by a wall at x = 100 with a door one cell wide
// at y = 100, in the middle of the wall positions (the top row y = 200 is
// never a wall position).
ImpGrid storeyWithDoor() {
    ImpGrid g(20);
    Floor f(400, 220);
    f.addObstacle(Line2(100, -5, 100, 85));
    f.addObstacle(Line2(100, 115, 100, 225));
    GridFactory<ImpNode>(g).addFloor(f, 0);
    return g;
}

// Two such storeys at 0 and 200 cm, without the door, linked by one flight of
// three stair lines from (60, 60..100) up to (340, 60..100), trimmed.
ImpGrid twoStoreysWithFlight() {
    ImpGrid g(20);
    GridFactory<ImpNode> fac(g);
    Floor f(400, 200);
    f.addObstacle(Line2(300, -5, 300, 85));
    fac.addFloor(f, 0);
    fac.addFloor(f, 200);
    fac.addStairs(Stairs{Stair(Line2(60, 55, 60, 105), Point2(280, 0))}, 0, 200);
    fac.removeIsolated(g.getNodeFor(GridPoint(0, 0, 0)));
    return g;
}

} // namespace

TEST(GridImportanceTest, WallTermAtListedDistances) {
    const GridImportance imp;
    const struct {
        float dist_m, expected;
    } cases[] = {{0, -0.216f},   {0.5f, -0.0579f}, {0.9f, 0.0764f}, {1, 0.0916f},
                 {1.5f, 0.101f}, {2, 0.121f},      {5, 0.121f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(c.expected, imp.getWallImportance(c.dist_m), 6e-4) << c.dist_m;
    }
    EXPECT_EQ(imp.getWallImportance(2), imp.getWallImportance(30));
}

TEST(GridImportanceTest, DoorBonusAtListedDistances) {
    const struct {
        float dist_m;
        double expected;
    } cases[] = {{0, 0.120}, {0.5f, 0.106}, {1, 0.0726}, {2, 0.0162}, {3, 0.00133}};
    for (const auto& c : cases) EXPECT_NEAR(c.expected, doorBonus(c.dist_m), c.expected * 5e-3) << c.dist_m;
}

TEST(GridImportanceTest, DoorTest) {
    struct Case {
        const char* what;
        std::vector<GridPoint> walls;
        bool door;
    };
    const std::vector<Case> cases = {
        {"walls on a line through the node, one at exactly 1 m",
         {{40, 0, 0},
          {-40, 0, 0},
          {60, 0, 0},
          {-60, 0, 0},
          {80, 0, 0},
          {-80, 0, 0},
          {100, 0, 0},
          {-100, 0, 0}},
         true},
        {"walls all on one side",
         {{40, -40, 0},
          {40, -20, 0},
          {40, 0, 0},
          {40, 20, 0},
          {40, 40, 0},
          {60, -20, 0},
          {60, 0, 0},
          {60, 20, 0}},
         false},
        {"centroid on the node but all walls beyond 1 m",
         {{120, 0, 0}, {-120, 0, 0}, {0, 140, 0}, {0, -140, 0}},
         false},
        {"only the two at exactly 1 m are used",
         {{100, 0, 0}, {-100, 0, 0}, {0, 150, 0}, {0, -150, 0}},
         true},
        {"a wall seen from beside its door, eigenvalue ratio 0.133",
         {{20, 20, 0},
          {20, -20, 0},
          {20, 40, 0},
          {20, -40, 0},
          {20, 60, 0},
          {20, -60, 0},
          {20, 80, 0},
          {20, -80, 0}},
         true},
        {"a shorter wall beside the node, eigenvalue ratio 0.214",
         {{20, 20, 0}, {20, -20, 0}, {20, 40, 0}, {20, -40, 0}, {20, 60, 0}, {20, -60, 0}},
         false},
        {"walls crossing at the node", {{40, 0, 0}, {-40, 0, 0}, {0, 40, 0}, {0, -40, 0}}, false},
        {"a slanted wall pair", {{30, 40, 0}, {-30, -40, 0}, {60, 80, 0}, {-60, -80, 0}}, true},
        {"fewer than eight found, a single one", {{20, 0, 0}}, false},
    };
    const GridImportance imp;
    const ImpNode src(0, 0, 0);
    for (const Case& c : cases) {
        std::vector<ImpNode> nodes;
        for (const GridPoint& p : c.walls) nodes.emplace_back(p.x_cm, p.y_cm, p.z_cm);
        std::vector<ImpNode*> ptrs;
        for (ImpNode& n : nodes) ptrs.push_back(&n);
        EXPECT_EQ(c.door, imp.isDoor(src, ptrs)) << c.what;
    }
}

// One call on one storey, checked node by node against linear scans for the
// nearest wall position and the nearest door.
TEST(GridImportanceTest, StoreyWithDoorMatchesBruteForce) {
    ImpGrid g = storeyWithDoor();
    const std::vector<GridPoint> doors = doorsOf(g, 0);
    EXPECT_TRUE(contains(doors, GridPoint(100, 100, 0)));
    EXPECT_FALSE(contains(doors, GridPoint(300, 100, 0)));

    GridImportance().addImportance(g, 0);
    const std::vector<GridPoint> walls = wallPositions(g, 0);
    for (const ImpNode& n : g) {
        const float base = 1.0f + GridImportance().getWallImportance(nearest_m(n, walls));
        EXPECT_EQ(static_cast<float>(base + doorBonus(nearest_m(n, doors))), n.imp) << n.asString();
    }
}

TEST(GridImportanceTest, StaircaseTest) {
    ImpGrid g = twoStoreysWithFlight();
    const GridImportance imp;
    EXPECT_TRUE(imp.isStaircase(g, g.getNodeFor(GridPoint(60, 80, 0))));
    EXPECT_TRUE(imp.isStaircase(g, g.getNodeFor(GridPoint(340, 80, 200))));
    EXPECT_FALSE(imp.isStaircase(g, g.getNodeFor(GridPoint(200, 160, 0))));
    // The nodes at the foot of every stair line count as doors.
    const std::vector<GridPoint> doors = doorsOf(g, 0);
    for (float y : {60.f, 80.f, 100.f}) EXPECT_TRUE(contains(doors, GridPoint(60, y, 0))) << y;
}

// A storey's nodes keep only the bonuses of the calls from their own onward;
// stair nodes are never reset and keep those of all calls.
TEST(GridImportanceTest, CallOrderDecidesWhichBonusesAStoreyKeeps) {
    const ImpGrid fresh = twoStoreysWithFlight();
    const std::vector<GridPoint> doors0 = doorsOf(fresh, 0);
    const std::vector<GridPoint> doors200 = doorsOf(fresh, 200);
    ASSERT_FALSE(doors0.empty());
    ASSERT_FALSE(doors200.empty());

    const float order[2][2] = {{0, 200}, {200, 0}};
    std::vector<float> stairImp[2];
    for (int o = 0; o < 2; ++o) {
        ImpGrid g = fresh;
        for (const float z : order[o]) GridImportance().addImportance(g, z);

        for (const ImpNode& n : g) {
            float expected = 1.0f;
            for (const float z : order[o]) {
                if (n.z_cm == z) expected = wallImp(fresh, n);
                expected = static_cast<float>(expected + doorBonus(nearest_m(n, z == 0 ? doors0 : doors200)));
            }
            ASSERT_EQ(expected, n.imp) << n.asString() << " order " << o;
            if (n.z_cm != 0 && n.z_cm != 200) stairImp[o].push_back(n.imp);
        }
    }
    ASSERT_EQ(13u * 3, stairImp[0].size());
    for (size_t i = 0; i < stairImp[0].size(); ++i) EXPECT_FLOAT_EQ(stairImp[0][i], stairImp[1][i]);
}

TEST(GridImportanceTest, StoreyWithoutDoorsGetsOnlyTheWallTerm) {
    // One short wall makes exactly two wall positions: fewer than eight, no door.
    ImpGrid g(20);
    Floor f(240, 200);
    f.addObstacle(Line2(105, 100, 115, 100));
    GridFactory<ImpNode>(g).addFloor(f, 0);
    ASSERT_EQ(2u, wallPositions(g, 0).size());

    GridImportance().addImportance(g, 0);
    for (const ImpNode& n : g) EXPECT_EQ(wallImp(g, n), n.imp) << n.asString();
}

TEST(GridImportanceTest, StoreyWithoutWallPositionsFails) {
    ImpGrid g(20);
    GridFactory<ImpNode>(g).addFloor(Floor(100, 100), 0);
    for (ImpNode& n : g) n.imp = 3;
    EXPECT_NE(std::string::npos,
              thrownMessage([&] { GridImportance().addImportance(g, 0); }).find("inverted grid is empty!"));
    for (const ImpNode& n : g) EXPECT_EQ(3, n.imp);
}
