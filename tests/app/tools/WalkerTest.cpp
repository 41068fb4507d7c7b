// The simulated walker: markers at the waypoints, standing at the start and
// at repeated waypoints, pace, steps and heading.

#include "tools/sim/Walker.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/WalkRoute.h"
#include "tools/sim/WalkTrajectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using sim::SimConfig;
using sim::SimRandom;
using sim::WalkRoute;
using sim::WalkSample;
using sim::WalkTrajectory;

const Point3 A(0, 0, 0), B(0, 2000, 0), C(1000, 2000, 0), D(1000, 2280, 190);

// A A B C D: mark the start twice, 20 m up +y, 10 m along +x, then up a flight.
std::vector<WalkRoute> legs() {
    return {WalkRoute({A}), WalkRoute({A, B}), WalkRoute({B, C}), WalkRoute({C, D})};
}

WalkTrajectory walk(const uint64_t seed = 7, const SimConfig& cfg = SimConfig()) {
    return sim::Walker::walk(A, legs(), cfg, SimRandom::stream(seed, "walker"));
}

double walkedBetween(const WalkTrajectory& t, const double t0, const double t1) {
    double d = 0;
    for (size_t i = 1; i < t.samples.size(); ++i) {
        if (t.samples[i].t_s > t0 && t.samples[i].t_s <= t1)
            d += t.samples[i].pos.getDistance(t.samples[i - 1].pos);
    }
    return d / 100.0;
}

TEST(Walker, MarksEveryWaypointOnArrivalAndTheStartTwiceWhileStanding) {
    for (const uint64_t seed : {1u, 2u, 3u}) {
        const WalkTrajectory t = walk(seed);
        ASSERT_EQ(t.markers_s.size(), 5u);
        EXPECT_TRUE(std::is_sorted(t.markers_s.begin(), t.markers_s.end()));
        const Point3 at[] = {A, A, B, C, D};
        for (size_t i = 0; i < 5; ++i) EXPECT_LT(t.at(t.markers_s[i]).pos.getDistance(at[i]), 1.0f) << i;

        // standing the whole time until after the second marker, a few seconds apart
        EXPECT_GE(t.markers_s[0], 2.0);
        EXPECT_GE(t.markers_s[1] - t.markers_s[0], 3.0);
        EXPECT_LE(t.markers_s[1] - t.markers_s[0], 6.0);
        for (const WalkSample& s : t.samples) {
            if (s.t_s > t.markers_s[1]) break;
            EXPECT_EQ(s.pos, A);
            EXPECT_FALSE(s.moving);
        }
        // and standing a while after the last one
        EXPECT_GE(t.duration_s() - t.markers_s[4], 2.0);
    }
}

TEST(Walker, WalksAtAnOrdinaryPaceAndSlowerOnStairs) {
    const WalkTrajectory t = walk();
    std::vector<double> level, stairs;
    for (const WalkSample& s : t.samples) {
        if (!s.moving || s.speed_mps < 0.3) continue;
        (s.onStairs ? stairs : level).push_back(s.speed_mps);
    }
    ASSERT_FALSE(level.empty());
    ASSERT_FALSE(stairs.empty());
    std::sort(level.begin(), level.end());
    EXPECT_GE(level[level.size() / 2], 1.2);
    EXPECT_LE(level[level.size() / 2], 1.4);
    EXPECT_LE(level.back(), 1.6);
    EXPECT_LT(*std::max_element(stairs.begin(), stairs.end()), 0.9);

    // the 20 m leg takes about 15 s
    EXPECT_NEAR(t.markers_s[2] - t.markers_s[1], 20.0 / 1.3 + 1.5, 3.5);
}

// The lengths of the steps on the level legs A B C, metres.
std::vector<double> levelStepLengths(const WalkTrajectory& t) {
    std::vector<double> lengths;
    for (size_t i = 1; i < t.steps_s.size(); ++i) {
        const WalkSample& s = t.at(t.steps_s[i]);
        const WalkSample& prev = t.at(t.steps_s[i - 1]);
        if (s.onStairs || prev.onStairs || s.t_s > t.markers_s[3] || !prev.moving) continue;
        lengths.push_back(walkedBetween(t, t.steps_s[i - 1], t.steps_s[i]));
    }
    return lengths;
}

double meanOf(const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

TEST(Walker, StepsEvery60To80CentimetresOnLevelGroundEachALittleDifferent) {
    const WalkTrajectory t = walk();
    const std::vector<double> lengths = levelStepLengths(t);
    ASSERT_GT(lengths.size(), 30u);
    double mean = 0;
    for (const double l : lengths) {
        EXPECT_GE(l, 0.5);
        EXPECT_LE(l, 0.9);
        mean += l / lengths.size();
    }
    EXPECT_GE(mean, 0.6);
    EXPECT_LE(mean, 0.8);
    EXPECT_GT(*std::max_element(lengths.begin(), lengths.end()) -
                  *std::min_element(lengths.begin(), lengths.end()),
              0.05);

    // the whole walk: about one step per 0.7 m, more on the stairs
    const double walked = walkedBetween(t, 0, t.duration_s());
    EXPECT_NEAR(walked / t.steps_s.size(), 0.68, 0.1);
}

TEST(Walker, HeadsWhereTheRouteGoes) {
    const WalkTrajectory t = walk();
    // mid-way along A-B (+y) and along B-C (+x)
    const double midAB = 0.5 * (t.markers_s[1] + t.markers_s[2]);
    const double midBC = 0.5 * (t.markers_s[2] + t.markers_s[3]);
    EXPECT_NEAR(std::remainder(t.at(midAB).heading_rad - M_PI / 2, 2 * M_PI), 0.0, 0.02);
    EXPECT_NEAR(std::remainder(t.at(midBC).heading_rad, 2 * M_PI), 0.0, 0.02);
    // already facing +y at the start
    EXPECT_NEAR(std::remainder(t.samples.front().heading_rad - M_PI / 2, 2 * M_PI), 0.0, 1e-9);
    // the heading turns without jumps
    for (size_t i = 1; i < t.samples.size(); ++i)
        EXPECT_LT(std::abs(t.samples[i].heading_rad - t.samples[i - 1].heading_rad), 0.1);
}

TEST(Walker, StepsAroundAGivenStride) {
    for (const double stride : {0.55, 0.85}) {
        SimConfig cfg;
        cfg.stepLength_m = stride;
        const std::vector<double> lengths = levelStepLengths(walk(7, cfg));
        ASSERT_GT(lengths.size(), 20u);
        // The pace shortens the steps a little while the walker speeds up and slows down.
        EXPECT_NEAR(meanOf(lengths), stride, 0.05) << stride;
    }
}

TEST(Walker, SameSeedSameWalkOtherSeedOtherWalk) {
    const WalkTrajectory a = walk(11), b = walk(11), c = walk(12);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    for (size_t i = 0; i < a.samples.size(); ++i) ASSERT_EQ(a.samples[i].pos, b.samples[i].pos);
    EXPECT_EQ(a.steps_s, b.steps_s);
    EXPECT_EQ(a.markers_s, b.markers_s);
    EXPECT_NE(a.markers_s, c.markers_s);
}

TEST(Walker, MeanSpeedFollowsTheConfiguredPace) {
    SimConfig slow;
    slow.speed_mps = 0.8;
    const WalkTrajectory t = walk(7, slow);
    const double legAB = t.markers_s[2] - t.markers_s[1];
    EXPECT_NEAR(legAB, 20.0 / 0.8 + 1.0, 4.0);
}

} // namespace
