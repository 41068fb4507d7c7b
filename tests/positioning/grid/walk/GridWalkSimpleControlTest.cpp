#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "tests/positioning/grid/walk/WalkTestGrids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <utility>

namespace {

using Walker = GridWalkSimpleControl<WalkNode>;
using State = GridWalkState<WalkNode>;

// The weight of a candidate written out from the domain rule: normal density
// of the angle off the heading (sigma 15 degrees) times importance^5.
double expectedWeight(const WalkNode& start, const WalkNode& cand, const double heading_rad) {
    if (cand.x_cm == start.x_cm && cand.y_cm == start.y_cm) return cand.z_cm == start.z_cm ? 0.0 : 0.5;
    double dir = std::atan2(cand.y_cm - start.y_cm, cand.x_cm - start.x_cm);
    double diff = std::abs(dir - heading_rad);
    while (diff > std::numbers::pi) diff = std::abs(diff - 2 * std::numbers::pi);
    const double sigma = 15.0 / 180.0 * std::numbers::pi;
    const double z = diff / sigma;
    return std::exp(-0.5 * z * z) / (sigma * std::sqrt(2 * std::numbers::pi)) * std::pow(cand.imp, 5);
}

class OpenStorey : public ::testing::Test {
protected:
    WalkGrid grid{20};
    void SetUp() override { addRasterStorey(grid, 10, 10, 0); }
};

} // namespace

TEST(GridWalkSimpleControlTest, CandidateWeights) {
    const Walker w;
    const WalkNode start(100, 100, 0);
    WalkNode above(100, 100, 14);
    WalkNode ahead(120, 100, 0);
    WalkNode ahead11(120, 100, 0);
    ahead11.imp = 1.1f;
    WalkNode diagonal(120, 120, 0);

    EXPECT_EQ(0.0, w.getProbability(start, start, Headings::RIGHT));
    EXPECT_EQ(0.5, w.getProbability(start, above, Headings::RIGHT));
    const double peak = w.getProbability(start, ahead, Headings::RIGHT);
    EXPECT_NEAR(1.5238, peak, 1e-3);
    EXPECT_NEAR(2.4541, w.getProbability(start, ahead11, Headings::RIGHT), 1e-3);
    EXPECT_NEAR(std::exp(-4.5), w.getProbability(start, diagonal, Headings::RIGHT) / peak, 1e-4);
    // Straight behind is as unlikely as it can get, but not zero.
    EXPECT_LT(w.getProbability(start, ahead, Headings::LEFT), 1e-20);
}

// Candidates are judged from the start node, so every node ahead of the start
// weighs the same and a hop may lead back towards it; the walk still ends
// after the third hop of 20 cm, at an odd number of steps from the start.
TEST_F(Corridor, HalfAMetreTakesThreeHops) {
    Walker w;
    std::set<float> ends;
    for (int i = 0; i < 200; ++i) {
        const State s = w.walk(grid, at(100, Headings::RIGHT), 0.5f, 0);
        ASSERT_TRUE(s.node->x_cm == 120 || s.node->x_cm == 160) << s.node->x_cm;
        ASSERT_EQ(Headings::RIGHT.getRAD(), s.heading.getRAD());
        ASSERT_TRUE(std::isnan(s.distanceWalked_m));
        ASSERT_TRUE(std::isnan(s.headingChange_rad));
        ends.insert(s.node->x_cm);
    }
    EXPECT_EQ(2u, ends.size());

    // Turned by a half circle at the start: the walk goes the other way.
    const State left = w.walk(grid, at(100, Headings::RIGHT), 0.5f, static_cast<float>(std::numbers::pi));
    EXPECT_TRUE(left.node->x_cm == 80 || left.node->x_cm == 40) << left.node->x_cm;
    EXPECT_FLOAT_EQ(Headings::LEFT.getRAD(), left.heading.getRAD());
}

TEST_F(Corridor, ZeroDistanceStaysAtTheStartWithTheRequestedHeading) {
    Walker w;
    const State s = w.walk(grid, at(100, Headings::RIGHT), 0.0f, 0.25f);
    EXPECT_EQ(&nodeAt(grid, 100, 0), s.node);
    EXPECT_FLOAT_EQ(0.25f, s.heading.getRAD());
    EXPECT_TRUE(std::isnan(s.distanceWalked_m));
    EXPECT_TRUE(std::isnan(s.headingChange_rad));
}

// Two hops from the start, judged from the start node: the end nodes must be
// drawn with the probabilities of a brute-force enumeration of all paths.
TEST_F(OpenStorey, TwoHopEndNodesFollowTheCandidateWeights) {
    for (WalkNode& n : grid) n.imp = (static_cast<int>(n.y_cm) % 40 == 0) ? 1.0f : 1.1f;
    const WalkNode& start = nodeAt(grid, 80, 80);
    const double heading = 0.3;

    // Every path of two hops; the walk of 0.3 m always ends after the second.
    std::map<const WalkNode*, double> expected;
    std::vector<double> w1;
    double sum1 = 0;
    for (const WalkNode& a : grid.neighbors(start)) sum1 += expectedWeight(start, a, heading);
    for (const WalkNode& a : grid.neighbors(start)) {
        const double pa = expectedWeight(start, a, heading) / sum1;
        double sum2 = 0;
        for (const WalkNode& b : grid.neighbors(a)) sum2 += expectedWeight(start, b, heading);
        // A restart on a path this unlikely would not show in the frequencies.
        ASSERT_TRUE(sum2 >= 0.1 || pa < 1e-9) << "restart on a likely path";
        for (const WalkNode& b : grid.neighbors(a))
            expected[&b] += pa * expectedWeight(start, b, heading) / sum2;
    }

    Walker w;
    const int n = 100000;
    std::map<const WalkNode*, int> counts;
    for (int i = 0; i < n; ++i) ++counts[w.walk(grid, State(&start, Heading(0.0f)), 0.3f, heading).node];

    for (const auto& [node, p] : expected) {
        EXPECT_NEAR(p, counts[node] / double(n), 0.006) << node->asString();
    }
    for (const auto& [node, c] : counts) EXPECT_TRUE(expected.count(node)) << node->asString();
}

TEST_F(OpenStorey, SameWalksOnFreshWalkersGiveTheSameNodes) {
    for (WalkNode& n : grid) n.imp = 1.0f + 0.05f * (static_cast<int>(n.x_cm + n.y_cm) % 60) / 20;
    const State start(&nodeAt(grid, 20, 80), Headings::RIGHT);

    auto run = [&]() {
        Walker w;
        std::vector<std::pair<const WalkNode*, float>> out;
        for (int i = 0; i < 200; ++i) {
            const State s = w.walk(grid, start, 0.3f + 0.01f * (i % 50), -0.4f + 0.004f * i);
            out.emplace_back(s.node, s.heading.getRAD());
        }
        return out;
    };
    const auto first = run();
    EXPECT_EQ(first, run());

    std::set<const WalkNode*> distinct;
    for (const auto& [node, h] : first) distinct.insert(node);
    EXPECT_GT(distinct.size(), 10u);
}

TEST(GridWalkSimpleControlTest, IsolatedStartFailsClearly) {
    WalkGrid grid(20);
    grid.add(WalkNode(0, 0, 0));
    Walker w;
    const State start(&grid[0], Headings::RIGHT);
    EXPECT_NE(std::string::npos, thrownMessage([&] {
                                     w.walk(grid, start, 0.5f, 0);
                                 }).find("draw() did not find a valid element"));
}
