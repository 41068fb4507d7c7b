/*
 * Moves particles between grid nodes and checks the position, walk state and pressure value that
 * come out, along with the clock that measures update intervals. Where exact results matter, a
 * scripted walker supplies the destination and logs its arguments, so the outcome depends on the
 * transition alone; the last two tests use a real walker instead. The transition works on the
 * walker object it was given, so a test can change that walker between calls and read its log
 * afterwards.
 */
#include "app/filter/MyTransition.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "tests/app/particles/TestGrids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

// Sends every walk to a fixed node and records what it was asked.
class ScriptedWalker : public GridWalk<MyGridNode> {
public:
    // Must be set before a transition runs, since its address goes straight into the returned walk
    // state.
    const MyGridNode* target = nullptr;
    // These three logs grow by one entry per call, so the same index in each describes the same
    // walk.
    std::vector<float> distances;
    std::vector<float> headingChanges;
    std::vector<const MyGridNode*> starts;

    GridWalkState<MyGridNode> getDestination(Grid<MyGridNode>&, const GridWalkState<MyGridNode>& start,
                                             const float distance_m, const float headChange_rad) override {
        distances.push_back(distance_m);
        headingChanges.push_back(headChange_rad);
        starts.push_back(start.node);
        // The heading differs from the 0.5 set by particleAt, so a test can tell that the walker's
        // returned state was taken over.
        return GridWalkState<MyGridNode>(target, Heading(1.0f));
    }
};

Orvel::Particle<MyState> particleAt(const MyGridNode& node, const double hPa = 0) {
    Orvel::Particle<MyState> p;
    p.state.pCur = static_cast<Point3>(node);
    // A position off the grid, so a later check of pOld passes only if the transition wrote it.
    p.state.pOld = Point3(-1, -1, -1);
    p.state.walkState = GridWalkState<MyGridNode>(&node, Heading(0.5f));
    p.state.hPa = hPa;
    return p;
}

class MyTransitionOnTwoStoreys : public ::testing::Test {
protected:
    Grid<MyGridNode> grid{20};
    void SetUp() override { buildTwoStoreys(grid); }
    // Returns a reference to the grid's own node, which lets tests compare addresses and not just
    // coordinates.
    const MyGridNode& node(const float x, const float y, const float z) {
        return grid.getNodeFor(GridPoint(x, y, z));
    }
};

} // namespace

TEST(MyTransition, SetCurrentTimeStartsTheClockThenMeasuresTheInterval) {
    Grid<MyGridNode> grid(20);
    ScriptedWalker walker;
    MyTransition t(grid, walker);
    EXPECT_EQ(t.ts, 0u);
    EXPECT_EQ(t.deltaMS, 0u);
    t.setCurrentTime(1000);
    EXPECT_EQ(t.ts, 1000u);
    // The first call has no earlier time to subtract, so the interval stays 0 rather than becoming
    // 1000.
    EXPECT_EQ(t.deltaMS, 0u);
    t.setCurrentTime(1600);
    EXPECT_EQ(t.ts, 1600u);
    EXPECT_EQ(t.deltaMS, 600u);
    t.setCurrentTime(2101);
    EXPECT_EQ(t.ts, 2101u);
    EXPECT_EQ(t.deltaMS, 501u);
}

TEST_F(MyTransitionOnTwoStoreys, ClimbingLowersThePressureChangeDescendingRaisesIt) {
    ScriptedWalker walker;
    MyTransition t(grid, walker);
    const MyGridNode& ground = node(100, 100, 0);
    const MyGridNode& upper = node(600, 100, 400);

    struct Case {
        const MyGridNode* from;
        const MyGridNode* to;
        double startHPa;
        // Kept as float and widened before the sum: a double 0.42 differs from 0.42f by more than
        // EXPECT_DOUBLE_EQ tolerates.
        float change;
    };
    // Heights are in centimetres, so 400 up is 4 m and lowers the value by 0.42. The last case
    // starts at 0.25 and must end near -0.17, which shows the change is added to the old value.
    const Case cases[] = {
        {&ground, &upper, 0.0, -0.42f},
        {&upper, &ground, 0.0, 0.42f},
        {&ground, &node(160, 40, 0), 0.0, 0.0f},
        {&ground, &upper, 0.25, -0.42f},
    };
    for (const Case& c : cases) {
        Particles ps = {particleAt(*c.from, c.startHPa)};
        walker.target = c.to;
        const MyControl ctrl{1.42f, 0.3f};
        t.transition(ps, &ctrl);

        const MyState& s = ps[0].state;
        EXPECT_EQ(s.pOld, static_cast<Point3>(*c.from));
        EXPECT_EQ(s.pCur, static_cast<Point3>(*c.to));
        EXPECT_EQ(s.walkState.node, c.to);
        EXPECT_FLOAT_EQ(s.walkState.heading.getRAD(), 1.0f);
        EXPECT_DOUBLE_EQ(s.hPa, c.startHPa + static_cast<double>(c.change));
    }
}

TEST_F(MyTransitionOnTwoStoreys, HandsEveryParticleTheSameControlAndItsOwnWalkState) {
    ScriptedWalker walker;
    walker.target = &node(0, 0, 0);
    MyTransition t(grid, walker);
    Particles ps = {particleAt(node(20, 20, 0)), particleAt(node(700, 60, 400)),
                    particleAt(node(40, 160, 0))};
    const MyControl ctrl{2.13f, -0.7f};
    t.transition(ps, &ctrl);

    // Stops the test here on a wrong count, as the indexing below would read past the end.
    ASSERT_EQ(walker.starts.size(), 3u);
    EXPECT_EQ(walker.starts[0], &node(20, 20, 0));
    EXPECT_EQ(walker.starts[1], &node(700, 60, 400));
    EXPECT_EQ(walker.starts[2], &node(40, 160, 0));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(walker.distances[i], 2.13f);
        EXPECT_FLOAT_EQ(walker.headingChanges[i], -0.7f);
    }
}

// With the evaluation's walker, particles cross the ramp: each stays on a grid
// node and its pressure change tracks its total height change, at the
// transition's hPa per metre.
TEST_F(MyTransitionOnTwoStoreys, RealWalksKeepParticlesOnNodesAndHPaInStepWithTheirHeight) {
    for (const float hPaPerM : {MyTransition::DEFINED_HPA_PER_M, 0.25f}) {
        SCOPED_TRACE(hPaPerM);
        GridWalkSimpleControl<MyGridNode> walker;
        MyTransition t(grid, walker);
        t.hPaPerM = hPaPerM;

        std::minstd_rand gen(7);
        // Both bounds are inclusive, hence the - 1.
        std::uniform_int_distribution<int> pick(0, grid.getNumNodes() - 1);
        Particles ps;
        std::vector<float> startZ;
        for (int i = 0; i < 300; ++i) {
            ps.push_back(particleAt(grid[pick(gen)]));
            // Headings of 0 to 5 rad spread the walks around most of the circle.
            ps.back().state.walkState.heading = Heading(static_cast<float>(i % 6));
            startZ.push_back(ps.back().state.pCur.z);
        }

        bool someChangedStorey = false;
        for (int update = 0; update < 12; ++update) {
            const MyControl ctrl{1.42f, update % 3 == 0 ? 0.4f : 0.0f};
            // The transition changes particles in place, so the previous positions must be copied
            // first.
            const Particles before = ps;
            t.transition(ps, &ctrl);
            for (size_t i = 0; i < ps.size(); ++i) {
                const MyState& s = ps[i].state;
                ASSERT_NE(s.walkState.node, nullptr);
                const int idx = s.walkState.node->getIdx();
                ASSERT_TRUE(idx >= 0 && idx < grid.getNumNodes());
                EXPECT_EQ(s.walkState.node, &grid[idx]);
                EXPECT_EQ(s.pCur, static_cast<Point3>(*s.walkState.node));
                EXPECT_EQ(s.pOld, before[i].state.pCur);
                // Measured from the starting height, not the last update: at 0.25 hPa per metre,
                // going from 400 to 0 must give +1.0. The tolerance leaves room for rounding
                // summed over the updates.
                EXPECT_NEAR(s.hPa, (startZ[i] - s.pCur.z) / 100.0 * hPaPerM, 1e-5);
                if (std::abs(s.pCur.z - startZ[i]) >= 400) someChangedStorey = true;
            }
        }
        // Without a full storey change, the pressure check might have seen only level walks.
        EXPECT_TRUE(someChangedStorey);
    }
}

TEST_F(MyTransitionOnTwoStoreys, ZeroControlLeavesParticlesWhereTheWalkerStarts) {
    GridWalkSimpleControl<MyGridNode> walker;
    MyTransition t(grid, walker);
    // Nonzero pressure values, so that keeping them can be told from resetting them to 0.
    Particles ps = {particleAt(node(100, 100, 0), 0.1), particleAt(node(380, 100, 200), -0.2)};
    const Particles before = ps;
    const MyControl ctrl{0.0f, 0.0f};
    t.transition(ps, &ctrl);
    for (size_t i = 0; i < ps.size(); ++i) {
        EXPECT_EQ(ps[i].state.walkState.node, before[i].state.walkState.node);
        EXPECT_EQ(ps[i].state.pCur, before[i].state.pCur);
        // Even a walk of no distance overwrites pOld with the current position.
        EXPECT_EQ(ps[i].state.pOld, before[i].state.pCur);
        EXPECT_DOUBLE_EQ(ps[i].state.hPa, before[i].state.hPa);
    }
}
