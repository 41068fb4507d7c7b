/*
 * Checks heading-driven walks on a grid by comparing the end state with hand-computed nodes,
 * distances and headings. The corridor tests call walk directly with a fixed heading change, so
 * their results are exact, then run the same walker through retryOrInvert to see how a failed walk
 * is recovered. Failure comes back as a state with a null node, while invalid input to
 * getDestination throws. The last test covers getDestination by repeatability, since its end nodes
 * are not fixed in advance.
 */
#include "positioning/grid/walk/GridWalkRandomHeadingUpdate.h"
#include "tests/positioning/grid/walk/WalkTestGrids.h"

#include <gtest/gtest.h>

#include <numbers>
#include <set>
#include <utility>
#include <vector>

namespace {

using Walker = GridWalkRandomHeadingUpdate<WalkNode>;
using State = GridWalkState<WalkNode>;

} // namespace

TEST_F(Corridor, GreedyWalkAccumulatesDistanceAndTurns) {
    Walker w;
    // Hops are 20 cm and the walk ends on the first node at or past the requested distance: 0.4 m
    // is short of 0.5 m, so a third hop gives 0.6 m and x = 160.
    const State straight = w.walk(grid, at(100, Headings::RIGHT), 0.5f, 0);
    EXPECT_EQ(160, straight.node->x_cm);
    EXPECT_FLOAT_EQ(0.6f, straight.distanceWalked_m);
    EXPECT_EQ(0.0f, straight.headingChange_rad);
    EXPECT_EQ(0.0f, straight.heading.getRAD());

    // The same change is applied again on every hop.
    State start = at(100, Headings::LEFT);
    // Distance already walked is carried into the result but does not count towards the 0.5 m:
    // three new hops still happen, giving 1.0 + 0.6 = 1.6.
    start.distanceWalked_m = 1.0f;
    const State curved = w.walk(grid, start, 0.5f, 0.1f);
    EXPECT_EQ(40, curved.node->x_cm);
    EXPECT_NEAR(std::numbers::pi + 0.3, curved.heading.getRAD(), 1e-5);
    EXPECT_NEAR(0.3, curved.headingChange_rad, 1e-5);
    EXPECT_FLOAT_EQ(1.6f, curved.distanceWalked_m);
}

TEST_F(Corridor, WalkFailsWhenTheBestDirectionIsMoreThan45DegreesOff) {
    Walker w;
    EXPECT_EQ(nullptr, w.walk(grid, at(200, Headings::RIGHT), 0.5f, 0).node);
    EXPECT_EQ(nullptr, w.walk(grid, at(100, Headings::UP), 0.5f, 0).node);
    // A failure after some hops is a failure of the whole walk.
    EXPECT_EQ(nullptr, w.walk(grid, at(100, Headings::RIGHT), 1.0f, 0.25f).node);
}

TEST_F(Corridor, RetryOrInvertTurnsAroundAtADeadEnd) {
    Walker w;
    // The only neighbour lies behind the start, so the forward tries fail and the reversed heading
    // takes three hops, from 200 to 140.
    const State s = GridWalkHelper::retryOrInvert(w, 2, grid, at(200, Headings::RIGHT), 0.5f, 0.0f);
    ASSERT_NE(nullptr, s.node);
    EXPECT_EQ(140, s.node->x_cm);
    EXPECT_FLOAT_EQ(Headings::LEFT.getRAD(), s.heading.getRAD());
}

TEST_F(Corridor, RetryOrInvertFallsBackToTheFirstNeighbour) {
    Walker w;
    // Up and down are both 90 degrees off the corridor, so turning round cannot help either.
    const State start = at(100, Headings::UP);
    const State s = GridWalkHelper::retryOrInvert(w, 2, grid, start, 0.5f, 0.0f);
    EXPECT_EQ(&grid.getNeighbor(*start.node, 0), s.node);
    EXPECT_EQ(80, s.node->x_cm);
    EXPECT_EQ(Headings::UP.getRAD(), s.heading.getRAD());
    // The fallback moves the node but keeps the start's heading and adds no distance.
    EXPECT_EQ(0.0f, s.distanceWalked_m);
    EXPECT_EQ(0.0f, s.headingChange_rad);
}

TEST_F(Corridor, InvalidStartsFail) {
    Walker w;
    EXPECT_NE(std::string::npos, thrownMessage([&] {
                                     w.getDestination(grid, at(100, Headings::RIGHT), -0.1f, 0);
                                 }).find("distance must not be negative!"));
    EXPECT_NE(std::string::npos, thrownMessage([&] {
                                     w.getDestination(grid, State(), 0.5f, 0);
                                 }).find("starting node must not be null"));

    WalkGrid lonely(20);
    lonely.add(WalkNode(0, 0, 0));
    EXPECT_NE(std::string::npos, thrownMessage([&] {
                                     w.getDestination(lonely, State(&lonely[0], Headings::RIGHT), 0.5f, 0);
                                 }).find("node has no neighbors to walk to!"));
}

TEST(GridWalkHelperTest, BestNeighbourPrefersALaterNodeOnAnotherHeightOnATie) {
    struct Case {
        bool stairLinkedFirst;
        float expected_z;
    };
    // The height is compared with the best neighbour so far, not with the starting node: when the
    // stair is linked first, the storey node at z = 0 replaces it.
    for (const Case c : {Case{false, 14}, Case{true, 0}}) {
        WalkGrid grid(20);
        const int from = grid.add(WalkNode(0, 0, 0));
        const int storey = grid.add(WalkNode(20, 0, 0));
        const int stair = grid.addUnaligned(WalkNode(9, 0, 14));
        const int off = grid.add(WalkNode(20, 20, 0));
        grid.connectBiDir(from, off);
        grid.connectBiDir(from, c.stairLinkedFirst ? stair : storey);
        grid.connectBiDir(from, c.stairLinkedFirst ? storey : stair);
        EXPECT_EQ(c.expected_z, GridWalkHelper::getBestNeighbor(grid, grid[from], Headings::RIGHT).z_cm)
            << c.stairLinkedFirst;
        // A strictly better direction wins whatever the height.
        EXPECT_EQ(&grid[off], &GridWalkHelper::getBestNeighbor(grid, grid[from], Heading(0.7f)));
    }
}

TEST(GridWalkRandomHeadingUpdateTest, SameCallsOnFreshWalkersGiveTheSameNodes) {
    WalkGrid grid(20);
    addRasterStorey(grid, 10, 10, 0);
    const State start(&nodeAt(grid, 100, 100), Headings::UP);

    auto run = [&]() {
        Walker w;
        std::vector<std::pair<const WalkNode*, float>> out;
        for (int i = 0; i < 100; ++i) {
            const State s = w.getDestination(grid, start, 0.2f + 0.01f * (i % 40), 0);
            out.emplace_back(s.node, s.heading.getRAD());
        }
        return out;
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    std::set<const WalkNode*> distinct;
    for (const auto& [node, h] : first) distinct.insert(node);
    // Straight walks of 0.2 to 0.59 m could reach only about three nodes, so more than five shows
    // that the headings vary too.
    EXPECT_GT(distinct.size(), 5u);
}
