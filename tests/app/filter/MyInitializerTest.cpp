/*
 * Checks how MyInitializer spreads particles over the grid's nodes and gives them headings. A run
 * sets the optional seed or heading distribution, calls initialize on a vector of particles and
 * reads back node, position and heading. Without a seed, each new initializer repeats the same
 * nodes, while uniform headings come from the process-wide sequence of Heading::rnd, which runs on
 * from test to test. The tests therefore compare unseeded headings by their place in that
 * sequence, and compare whole clouds directly only when they are seeded.
 */
#include "app/filter/MyInitializer.h"
#include "app/motion/HeadingEvaluation.h"
#include "tests/app/particles/TestGrids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

// The sequence Heading::rnd draws from: its engine and range, from the seed on.
std::vector<float> headingSequence(const size_t n) {
    std::minstd_rand gen(1234);
    std::uniform_real_distribution<float> dist(0.0f, Angle::TWO_PI_F);
    std::vector<float> res(n);
    for (float& v : res) v = dist(gen);
    return res;
}

// Each call of initialized builds a new initializer without a seed, so its nodes start over, but
// it also advances the shared heading sequence by n draws.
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

    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].state.walkState.node, b[i].state.walkState.node) << i;

    // Earlier tests may already have drawn headings, so the place of the first one is searched for
    // and not assumed to be 0. From there the first cloud takes draws start to start + 49 and the
    // second start + 50 to start + 99, which is why 100 further entries must exist.
    const std::vector<float> seq = headingSequence(100000);
    const auto first = std::find(seq.begin(), seq.end(), a[0].state.walkState.heading.getRAD());
    ASSERT_NE(first, seq.end()) << "the first heading is not a draw of Heading::rnd";
    const size_t start = static_cast<size_t>(first - seq.begin());
    ASSERT_LE(start + 100, seq.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].state.walkState.heading.getRAD(), seq[start + i]) << i;
        EXPECT_EQ(b[i].state.walkState.heading.getRAD(), seq[start + a.size() + i]) << i;
    }
}

// The start pose of the defined constructor is stored and not used: without
// it the same seed places the same cloud.
TEST_F(MyInitializerOnTwoStoreys, TheStartPoseChangesNothing) {
    for (const uint64_t seed : {uint64_t{7}, uint64_t{42}}) {
        MyInitializer withPose(grid, 1120, 150, 1050, 90), without(grid);
        // With a seed set, the headings can be compared as well; unseeded, the second cloud would
        // continue the shared sequence and differ from the first.
        withPose.setSeed(seed);
        without.setSeed(seed);
        Particles a(200), b(200);
        withPose.initialize(a);
        without.initialize(b);
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].state.walkState.node, b[i].state.walkState.node) << seed << " " << i;
            EXPECT_EQ(a[i].state.walkState.heading.getRAD(), b[i].state.walkState.heading.getRAD())
                << seed << " " << i;
        }
        // Shows that the two initializers really held different poses, so the equal clouds mean
        // something.
        EXPECT_EQ(withPose.x_cm, 1120);
        EXPECT_EQ(without.x_cm, 0);
    }
}

TEST_F(MyInitializerOnTwoStoreys, PlacesEveryParticleOnANodeAndReachesEveryNodeIncludingTheLast) {
    Particles ps(4000);
    // Values that initialize must treat differently: the pressure change has to be reset to 0, the
    // weight has to stay as the caller set it.
    for (auto& p : ps) {
        p.weight = 0.25;
        p.state.hPa = 3;
    }
    MyInitializer init(grid, 0, 0, 0, 0);
    init.initialize(ps);

    std::set<int> chosen;
    for (const auto& p : ps) {
        const MyGridNode* node = p.state.walkState.node;
        ASSERT_NE(node, nullptr);
        const int idx = node->getIdx();
        ASSERT_TRUE(idx >= 0 && idx < grid.getNumNodes()) << idx;
        // The node must be the grid's own element, not a copy of it with the same index.
        EXPECT_EQ(node, &grid[idx]);
        EXPECT_EQ(p.state.pCur, static_cast<Point3>(*node));
        EXPECT_EQ(p.state.pOld, p.state.pCur);
        EXPECT_EQ(p.state.hPa, 0.0);
        EXPECT_EQ(p.weight, 0.25);
        chosen.insert(idx);
    }
    // 219 nodes and 4000 draws: every index appears, the last one included.
    EXPECT_EQ(chosen.size(), static_cast<size_t>(grid.getNumNodes()));
    // The set is sorted, so its last element is the highest index drawn; an upper bound one too
    // small would fail here. With about 18 draws per node, a uniform draw misses a given node with
    // a chance of only about one in 10^8.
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

// With no nodes there is no valid index from 0 to count - 1, so initialize has to throw before it
// draws.
TEST(MyInitializer, EmptyGridFailsInsteadOfDrawingFromAnEmptyRange) {
    Grid<MyGridNode> grid(20);
    Particles ps(3);
    MyInitializer init(grid, 0, 0, 0, 0);
    EXPECT_THROW(init.initialize(ps), Exception);
}

namespace {

// Circular mean of the headings and the root mean square of their wrapped
// deviations from it, both in degrees.
std::pair<double, double> circularMeanAndSpread_deg(const Particles& ps) {
    // Summing unit vectors avoids the jump at the full turn: 350 and 10 degrees average to 0 this
    // way, not to 180. The particle set must not be empty, since the spread divides by its size.
    double c = 0;
    double s = 0;
    for (const auto& p : ps) {
        c += std::cos(p.state.walkState.heading.rad);
        s += std::sin(p.state.walkState.heading.rad);
    }
    const double mean = std::atan2(s, c);
    double sq = 0;
    for (const auto& p : ps) {
        // The remainder brings the difference into [-π, π], so a heading of 350 degrees lies -10
        // from a mean of 0, not 350.
        const double d = std::remainder(p.state.walkState.heading.rad - mean, 2 * std::numbers::pi);
        sq += d * d;
    }
    const double deg = 180 / std::numbers::pi;
    double meanDeg = mean * deg;
    // atan2 returns negative angles for the lower half turn; -90 becomes 270 to match the range of
    // the test cases.
    if (meanDeg < 0) meanDeg += 360;
    return {meanDeg, std::sqrt(sq / static_cast<double>(ps.size())) * deg};
}

// The shorter way round: 359 and 1 differ by 358, which the remainder turns into -2 and the result
// into 2.
double angleBetween_deg(const double a, const double b) {
    return std::abs(std::remainder(a - b, 360.0));
}

} // namespace

// Headings around a mean: wrapped into [0, 2π), centred on the mean, as wide
// as asked, on the nodes the uniform placement would choose.
TEST_F(MyInitializerOnTwoStoreys, HeadingsAroundAMeanHaveThatCentreAndSpread) {
    struct Case {
        double mean_deg, sigma_deg;
    };
    // The means 5 and 350 make the headings straddle the full turn, so wrapping is exercised on
    // both sides; a sigma of 0 must put every heading on the mean.
    const Case cases[] = {{90, 20}, {5, 20}, {350, 10}, {200, 45}, {180, 0}};
    const Particles uniform = initialized(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mean_deg);
        Particles ps(3000);
        MyInitializer init(grid, 0, 0, 0, 0);
        init.setHeadingsAround(c.mean_deg * std::numbers::pi / 180, c.sigma_deg * std::numbers::pi / 180);
        init.initialize(ps);
        for (size_t i = 0; i < ps.size(); ++i) {
            const float h = ps[i].state.walkState.heading.rad;
            // The upper bound is strict because a tiny negative heading plus 2π can round to
            // TWO_PI_F itself as a float.
            ASSERT_TRUE(h >= 0 && h < Angle::TWO_PI_F) << h;
            ASSERT_EQ(ps[i].state.walkState.node, uniform[i].state.walkState.node) << i;
        }
        const auto [mean, spread] = circularMeanAndSpread_deg(ps);
        // The tolerance grows with the spread: a sigma of 20 allows about 1 degree, where the mean
        // of 3000 draws has a standard error of about 0.37. For a sigma of 0 only 1e-4 is left for
        // rounding.
        EXPECT_LT(angleBetween_deg(mean, c.mean_deg), 0.05 * c.sigma_deg + 1e-4);
        EXPECT_NEAR(spread, c.sigma_deg, 0.05 * c.sigma_deg + 1e-4);
    }
}

// The walk's first azimuth, converted to the plan, is where the headings gather.
TEST_F(MyInitializerOnTwoStoreys, HeadingsFromTheFirstAzimuthPointWhereThePhonePointed) {
    // Azimuth 203 in a building whose +x axis points to 113: plan heading 270, along -y.
    Particles ps(2000);
    MyInitializer init(grid, 0, 0, 0, 0);
    // Azimuths run clockwise and plan headings counter-clockwise: 203 lies 90 clockwise of the +x
    // axis at 113, which is -90 in the plan, or 270 once wrapped.
    init.setHeadingsAround(HeadingEvaluation::planHeading_rad(203, 113), 20 * std::numbers::pi / 180);
    init.initialize(ps);
    const auto [mean, spread] = circularMeanAndSpread_deg(ps);
    EXPECT_LT(angleBetween_deg(mean, 270), 1.0);
    EXPECT_NEAR(spread, 20, 1.0);

    // The same initializer must drop the mean it was given. Headings uniform over the turn deviate
    // by 180 / √3, about 104 degrees, well above the limit of 90.
    init.setUniformHeadings();
    init.initialize(ps);
    EXPECT_GT(circularMeanAndSpread_deg(ps).second, 90);
}

// A seed starts its own cloud: the same one every time, another one for
// another seed, without taking from the process-wide heading sequence.
TEST_F(MyInitializerOnTwoStoreys, SeedsAreReproducibleDistinctAndLeaveHeadingRndAlone) {
    auto seededCloud = [&](const uint64_t seed, const bool around) {
        Particles ps(500);
        MyInitializer init(grid, 0, 0, 0, 0);
        init.setSeed(seed);
        if (around) init.setHeadingsAround(1.0, 0.3);
        init.initialize(ps);
        return ps;
    };
    const std::vector<float> seq = headingSequence(200000);
    // Drawn before any seeded cloud, so that the next draw from Heading::rnd, taken after them,
    // can be checked to be its direct neighbour in the sequence.
    const float before = Heading::rnd().getRAD();

    for (const bool around : {false, true}) {
        SCOPED_TRACE(around);
        const Particles a = seededCloud(42, around);
        const Particles b = seededCloud(42, around);
        const Particles c = seededCloud(43, around);
        // Two unrelated clouds of 500 on 219 nodes share about 500 / 219, or 2.3, nodes at the
        // same index, so the limit of 20 leaves ample room.
        size_t sameNode = 0;
        size_t sameHeading = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].state.walkState.node, b[i].state.walkState.node) << i;
            EXPECT_EQ(a[i].state.walkState.heading.rad, b[i].state.walkState.heading.rad) << i;
            sameNode += a[i].state.walkState.node == c[i].state.walkState.node;
            sameHeading += a[i].state.walkState.heading.rad == c[i].state.walkState.heading.rad;
        }
        // 219 nodes: a few coincide by chance.
        EXPECT_LT(sameNode, 20u);
        EXPECT_EQ(sameHeading, 0u);
    }

    // Uniform headings of a seed are spread over the whole turn.
    std::vector<int> octants(8, 0);
    Particles many(4000);
    MyInitializer init(grid, 0, 0, 0, 0);
    init.setSeed(5);
    init.initialize(many);
    // A heading of π falls into octant 0.5 * 8 = 4. The min keeps the index inside the vector
    // should the quotient round up to 8.
    for (const auto& p : many)
        ++octants[std::min<size_t>(7,
                                   static_cast<size_t>(p.state.walkState.heading.rad / Angle::TWO_PI_F * 8))];
    // 4000 / 8 gives 500 per octant with a standard deviation of about 21, so 80 is nearly four of
    // them.
    for (const int n : octants) EXPECT_NEAR(n, 500, 80);

    // The seeded clouds took nothing from Heading::rnd: its next draw follows the one before.
    const float after = Heading::rnd().getRAD();
    const auto at = std::find(seq.begin(), seq.end(), before);
    // Both assertions must come before the dereference below, which needs an entry after the one
    // found.
    ASSERT_NE(at, seq.end());
    ASSERT_NE(at + 1, seq.end());
    EXPECT_EQ(*(at + 1), after);

    // Seed 0 is the defined placement.
    const Particles defined = initialized(200);
    // Only nodes are compared, as the headings of the unseeded cloud depend on how far the shared
    // sequence has run. That cloud also draws from Heading::rnd, so it must stay behind the check
    // of the next draw above.
    Particles zero(200);
    MyInitializer init0(grid, 0, 0, 0, 0);
    init0.setSeed(0);
    init0.initialize(zero);
    for (size_t i = 0; i < zero.size(); ++i)
        EXPECT_EQ(zero[i].state.walkState.node, defined[i].state.walkState.node);
}

// The values are refused when they are set, before any particle is placed. A negative spread is
// refused like NaN and infinity, while 0 is allowed and gives equal headings.
TEST(MyInitializer, AHeadingSpreadThatIsNoNumberIsRefused) {
    Grid<MyGridNode> grid(20);
    grid.add(MyGridNode(0, 0, 0));
    MyInitializer init(grid, 0, 0, 0, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(init.setHeadingsAround(nan, 0.2), Exception);
    EXPECT_THROW(init.setHeadingsAround(1.0, -0.2), Exception);
    EXPECT_THROW(init.setHeadingsAround(1.0, std::numeric_limits<double>::infinity()), Exception);
}
