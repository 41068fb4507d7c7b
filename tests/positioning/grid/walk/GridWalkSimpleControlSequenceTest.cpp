// The distributions inside the walker's functions are shared by the whole
// process. This executable holds the only test that draws from them, so their
// draws are those of freshly built distributions.

#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "tests/positioning/grid/walk/WalkTestGrids.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using Walker = GridWalkSimpleControl<WalkNode>;
using State = GridWalkState<WalkNode>;
} // namespace

TEST(GridWalkSimpleControlSequenceTest, DestinationScalingAndRandomRestartHeading) {
    WalkGrid grid(20);
    addRasterStorey(grid, 12, 5, 0);
    const State start(&nodeAt(grid, 40, 40), Headings::RIGHT);

    // getDestination: twice the distance scaled by N(1, 0.5), the heading
    // change scaled by N(1, 0.01); the hops are those of walk() with these values.
    Distribution::Normal<float> dWalk(1, 0.5);
    Distribution::Normal<float> dHead(1, 0.01);
    Walker viaDestination;
    Walker direct;
    for (int i = 0; i < 20; ++i) {
        const float dist_m = 0.3f + 0.05f * i;
        const float change_rad = 0.02f * (i - 10);
        const State a = viaDestination.getDestination(grid, start, dist_m, change_rad);
        const float walk_m = 2 * dWalk.draw() * dist_m;
        const State b = direct.walk(grid, start, walk_m, change_rad * dHead.draw());
        ASSERT_EQ(b.node, a.node) << "call " << i;
        ASSERT_EQ(b.heading.getRAD(), a.heading.getRAD()) << "call " << i;
    }

    // Too little mass everywhere: five restarts, the last one with a uniformly
    // random heading, after which the hops are drawn anyway.
    WalkGrid corridor(20);
    addCorridor(corridor, 11);
    for (WalkNode& n : corridor) n.imp = 0.3f;
    Distribution::Uniform<float> dChange(Angle::degToRad(0), Angle::degToRad(359));
    const State s = direct.walk(corridor, State(&nodeAt(corridor, 100, 0), Headings::RIGHT), 0.5f, 0);
    EXPECT_EQ(dChange.draw(), s.heading.getRAD());
    const float dx = std::abs(s.node->x_cm - 100);
    EXPECT_TRUE(dx == 20 || dx == 60) << dx;
}
