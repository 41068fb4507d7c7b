/*
 * Places particles with MyInitializer on small grids and checks where they stand and which
 * headings they get. The fixture builds a new two-storey grid for each of its tests, and its
 * helper constructs a fresh initializer per call, so two calls can be compared. Node choice starts
 * over with each initializer, while headings come from one random sequence that runs on across
 * calls.
 */
#include "app/particles/MyInitializer.h"
#include "tests/app/particles/TestGrids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

// The sequence Heading::rnd draws from: its engine and range, from the seed on.
std::vector<float> headingSequence(const size_t n) {
    // Seed, engine and float range must equal those behind Heading::rnd, since the draws are
    // compared bit for bit.
    std::minstd_rand gen(1234);
    std::uniform_real_distribution<float> dist(0.0f, Angle::TWO_PI_F);
    std::vector<float> res(n);
    for (float& v : res) v = dist(gen);
    return res;
}

class MyInitializerOnTwoStoreys : public ::testing::Test {
protected:
    Grid<MyGridNode> grid{20};
    void SetUp() override { buildTwoStoreys(grid); }

    Particles initialized(const size_t n) {
        Particles ps(n);
        MyInitializer init(grid, 1120, 150, 1050, 90);
        init.initialize(ps);
        return ps;
    }
};

} // namespace

TEST_F(MyInitializerOnTwoStoreys, RepeatsTheNodesWhileTheHeadingsContinueTheirSequence) {
    const Particles a = initialized(50);
    const Particles b = initialized(50);

    // Pointers can be compared because both runs place particles on the same grid member.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].state.walkState.node, b[i].state.walkState.node) << i;

    const std::vector<float> seq = headingSequence(100000);
    // Headings may already have been drawn in this process, so the start is searched for instead
    // of taken as 0.
    const auto first = std::find(seq.begin(), seq.end(), a[0].state.walkState.heading.getRAD());
    ASSERT_NE(first, seq.end()) << "the first heading is not a draw of Heading::rnd";
    const size_t start = static_cast<size_t>(first - seq.begin());
    ASSERT_LE(start + 100, seq.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].state.walkState.heading.getRAD(), seq[start + i]) << i;
        // Each particle takes one draw, so with 50 particles b[0] must equal the draw 50 places
        // after a[0].
        EXPECT_EQ(b[i].state.walkState.heading.getRAD(), seq[start + a.size() + i]) << i;
    }
}

TEST_F(MyInitializerOnTwoStoreys, PlacesEveryParticleOnANodeAndReachesEveryNodeIncludingTheLast) {
    Particles ps(4000);
    // Values unlike the expected results show that initialize resets the pressure to 0 but leaves
    // the weight alone.
    for (auto& p : ps) {
        p.weight = 0.25;
        p.state.hPa = 3;
    }
    MyInitializer init(grid, 0, 0, 0, 0);
    init.initialize(ps);

    // With uniform draws one given node is missed with probability (218/219)^4000, about 1e-8.
    std::set<int> chosen;
    for (const auto& p : ps) {
        const MyGridNode* node = p.state.walkState.node;
        ASSERT_NE(node, nullptr);
        const int idx = node->getIdx();
        ASSERT_TRUE(idx >= 0 && idx < grid.getNumNodes()) << idx;
        EXPECT_EQ(node, &grid[idx]);
        EXPECT_EQ(p.state.pCur, static_cast<Point3>(*node));
        EXPECT_EQ(p.state.pOld, p.state.pCur);
        EXPECT_EQ(p.state.hPa, 0.0);
        EXPECT_EQ(p.weight, 0.25);
        chosen.insert(idx);
    }
    // 219 nodes and 4000 draws: every index appears, the last one included.
    EXPECT_EQ(chosen.size(), static_cast<size_t>(grid.getNumNodes()));
    EXPECT_EQ(*chosen.rbegin(), grid.getNumNodes() - 1);
}

TEST(MyInitializer, SingleNodeGridPutsEveryParticleOnIt) {
    Grid<MyGridNode> grid(20);
    grid.add(MyGridNode(40, 60, 380));
    Particles ps(10);
    MyInitializer init(grid, 0, 0, 0, 0);
    init.initialize(ps);
    for (const auto& p : ps) EXPECT_EQ(p.state.walkState.node, &grid[0]);
}

// With no nodes the last index would be -1, so no valid index exists to draw.
TEST(MyInitializer, EmptyGridFailsInsteadOfDrawingFromAnEmptyRange) {
    Grid<MyGridNode> grid(20);
    Particles ps(3);
    MyInitializer init(grid, 0, 0, 0, 0);
    EXPECT_THROW(init.initialize(ps), Exception);
}
