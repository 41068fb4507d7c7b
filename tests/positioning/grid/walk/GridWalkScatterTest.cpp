// The walker's scatter settings and seeds. Only the first test draws from the
// engines that walkers without a seed share, so it sees them fresh; every
// other test uses walkers with a seed of their own.

#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "tests/positioning/grid/walk/WalkTestGrids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace {

using Walker = GridWalkSimpleControl<WalkNode>;
using State = GridWalkState<WalkNode>;

// Mean and standard deviation of a sample.
std::pair<double, double> meanAndSigma(const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x;
    const double mean = sum / static_cast<double>(v.size());
    double sq = 0;
    for (const double x : v) sq += (x - mean) * (x - mean);
    return {mean, std::sqrt(sq / static_cast<double>(v.size() - 1))};
}

GridWalkScatter seeded(const uint64_t seed) {
    GridWalkScatter s;
    s.seed = seed;
    return s;
}

} // namespace

TEST(GridWalkScatter, SharedEnginesScaleTheSameDrawsAndAreLeftAloneBySeededWalkers) {
    // The walker's draws before the scatter could be set.
    Distribution::Normal<float> dWalk(1, 0.5);
    Distribution::Normal<float> dHead(1, 0.01);

    GridWalkScatter wide;
    wide.distance_factor = 1.5f;
    wide.distance_sigma = 0.2f;
    wide.heading_change_sigma = 0.1f;
    Walker defaults;
    Walker explicitDefaults{GridWalkScatter{}};
    Walker scaled(wide);
    Walker own(seeded(99));
    for (int i = 0; i < 60; ++i) {
        const float dist_m = 0.3f + 0.05f * static_cast<float>(i % 7);
        const float change_rad = 0.02f * static_cast<float>(i - 30);
        // A walker with its own engines in between takes nothing from the shared ones.
        own.scatterControl(dist_m, change_rad);

        const float w = dWalk.draw();
        const float h = dHead.draw();
        Walker& w1 = (i % 3 == 0) ? defaults : (i % 3 == 1) ? explicitDefaults : scaled;
        const Walker::Scattered s = w1.scatterControl(dist_m, change_rad);
        if (&w1 != &scaled) {
            ASSERT_EQ(s.walk_m, 2 * w * dist_m) << i;
            ASSERT_EQ(s.change_rad, change_rad * h) << i;
        } else {
            // The same standard normal draw, scaled by the other sigma and factor.
            const double z = (w - 1.0) / 0.5;
            const double zh = (h - 1.0) / 0.01;
            EXPECT_NEAR(s.walk_m, 1.5 * (1 + 0.2 * z) * dist_m, 1e-5) << i;
            EXPECT_NEAR(s.change_rad, change_rad * (1 + 0.1 * zh), 1e-5) << i;
        }
    }
}

// What a walker with its own engines draws is decided by its seed alone.
TEST(GridWalkScatter, SeedsAreReproducibleAndDistinctHopsIncluded) {
    WalkGrid grid(20);
    addRasterStorey(grid, 12, 12, 0);
    const State start(&nodeAt(grid, 120, 120), Headings::RIGHT);

    auto run = [&](const uint64_t seed) {
        Walker w(seeded(seed));
        std::vector<std::pair<const WalkNode*, float>> out;
        for (int i = 0; i < 40; ++i) {
            const State s = w.getDestination(grid, start, 0.5f, 0.3f * static_cast<float>(i % 5));
            out.emplace_back(s.node, s.heading.getRAD());
        }
        return out;
    };
    const auto a = run(7);
    EXPECT_EQ(a, run(7));
    EXPECT_NE(a, run(8));

    // The hops themselves: the same scattered control walked by two seeds.
    Walker w7(seeded(7));
    Walker w8(seeded(8));
    int differ = 0;
    for (int i = 0; i < 40; ++i)
        differ += w7.walk(grid, start, 0.9f, 0.2f).node != w8.walk(grid, start, 0.9f, 0.2f).node;
    EXPECT_GT(differ, 10);

    // getDestination walks the scattered control.
    Walker viaDestination(seeded(5));
    Walker direct(seeded(5));
    for (int i = 0; i < 20; ++i) {
        const State d = viaDestination.getDestination(grid, start, 0.6f, 0.1f);
        const Walker::Scattered s = direct.scatterControl(0.6f, 0.1f);
        const State e = direct.walk(grid, start, s.walk_m, s.change_rad);
        ASSERT_EQ(d.node, e.node) << i;
        ASSERT_EQ(d.heading.getRAD(), e.heading.getRAD()) << i;
    }
}

// Factor and sigmas as a sample of many scattered controls shows them; with
// a seed the distance and the turn are scattered independently.
TEST(GridWalkScatter, FactorAndSigmasTakeEffect) {
    struct Case {
        float factor, distanceSigma, headingSigma, noise_deg;
    };
    const Case cases[] = {{2.0f, 0.5f, 0.01f, 0}, {1.0f, 0.1f, 0.2f, 0}, {1.3f, 0.3f, 0.05f, 10}};
    const int n = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        GridWalkScatter sc = seeded(3);
        sc.distance_factor = c.factor;
        sc.distance_sigma = c.distanceSigma;
        sc.heading_change_sigma = c.headingSigma;
        sc.heading_change_noise_rad = static_cast<float>(c.noise_deg * std::numbers::pi / 180);
        Walker w(sc);
        std::vector<double> walk, change, straight;
        for (int i = 0; i < n; ++i) {
            const Walker::Scattered s = w.scatterControl(0.7f, 0.5f);
            walk.push_back(s.walk_m / 0.7);
            change.push_back(s.change_rad / 0.5);
            straight.push_back(w.scatterControl(0.7f, 0.0f).change_rad);
        }
        const auto [walkMean, walkSigma] = meanAndSigma(walk);
        EXPECT_NEAR(walkMean, c.factor, 0.02 * c.factor);
        EXPECT_NEAR(walkSigma, c.factor * c.distanceSigma, 0.03 * c.factor * c.distanceSigma);

        // Relative and absolute noise add up: var = (0.5 sigma)^2 + noise^2 for a turn of 0.5 rad.
        const double noise_rad = c.noise_deg * std::numbers::pi / 180;
        const auto [changeMean, changeSigma] = meanAndSigma(change);
        EXPECT_NEAR(changeMean, 1.0, 0.01);
        const double expected = std::hypot(c.headingSigma, noise_rad / 0.5);
        EXPECT_NEAR(changeSigma, expected, 0.03 * expected);

        // Walking straight on, only the absolute noise turns.
        const auto [straightMean, straightSigma] = meanAndSigma(straight);
        if (c.noise_deg == 0) {
            EXPECT_EQ(straightSigma, 0.0);
            EXPECT_EQ(straightMean, 0.0);
        } else {
            EXPECT_NEAR(straightSigma, noise_rad, 0.03 * noise_rad);
            EXPECT_NEAR(straightMean, 0.0, 0.01 * noise_rad * 3);
        }

        // Independent engines: the distance's draw says nothing of the turn's.
        double cov = 0;
        for (int i = 0; i < n; ++i) cov += (walk[i] - walkMean) * (change[i] - changeMean);
        EXPECT_LT(std::abs(cov / (n - 1) / (walkSigma * changeSigma)), 0.05);
    }
}

TEST(GridWalkScatter, ZeroSigmasWalkTheFactorTimesTheControlExactly) {
    GridWalkScatter sc = seeded(11);
    sc.distance_factor = 1.0f;
    sc.distance_sigma = 0;
    sc.heading_change_sigma = 0;
    Walker w(sc);
    for (const float d : {0.0f, 0.71f, 2.13f}) {
        const Walker::Scattered s = w.scatterControl(d, -0.4f);
        EXPECT_EQ(s.walk_m, d);
        EXPECT_EQ(s.change_rad, -0.4f);
    }
}

// However large the noise, the walker can still turn by the scattered change.
TEST(GridWalkScatter, ALargeNoisyTurnStaysWithinAFullTurn) {
    WalkGrid grid(20);
    addRasterStorey(grid, 8, 8, 0);
    const State start(&nodeAt(grid, 80, 80), Headings::RIGHT);
    GridWalkScatter sc = seeded(2);
    sc.heading_change_noise_rad = 1.0f;
    Walker w(sc);
    const float turn = 0.9f * 2 * static_cast<float>(std::numbers::pi);
    for (int i = 0; i < 500; ++i) {
        const Walker::Scattered s = w.scatterControl(0.3f, i % 2 == 0 ? turn : -turn);
        ASSERT_LE(std::abs(s.change_rad), turn) << i;
        EXPECT_NO_THROW(w.walk(grid, start, s.walk_m, s.change_rad)) << i;
    }
}

TEST(GridWalkScatter, ANegativeOrNonFiniteSettingIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {-0.1f, nan, inf}) {
        for (int field = 0; field < 4; ++field) {
            GridWalkScatter sc;
            float* f[] = {&sc.distance_factor, &sc.distance_sigma, &sc.heading_change_sigma,
                          &sc.heading_change_noise_rad};
            *f[field] = bad;
            EXPECT_NE(thrownMessage([&] { Walker w(sc); }).find("factor and sigmas must be finite and >= 0"),
                      std::string::npos)
                << field << " " << bad;
        }
    }
}

namespace {

// A corridor that runs level for 10 nodes from x = 0 and then climbs a
// flight of 10 nodes, 20 cm up per 20 cm along: hops of 28.3 cm on the flight.
// Links lead forward only, so every walk takes the one way there is.
WalkGrid levelThenFlight() {
    WalkGrid grid(20);
    for (int i = 0; i < 20; ++i) grid.add(WalkNode(20.0f * i, 0, i < 10 ? 0.0f : 20.0f * (i - 9)));
    for (int i = 0; i + 1 < 20; ++i) {
        WalkNode& a = grid[i];
        WalkNode& b = grid[i + 1];
        grid.connectUniDir(a, b);
    }
    return grid;
}

} // namespace

// A hop between nodes of different heights counts its length divided by the
// ratio, so a walker on the flight covers that share of the level distance;
// on the level, and with the ratio 1 anywhere, the walk is the defined one.
TEST(GridWalkScatter, AStepOnStairsCoversTheStairStepRatioOfALevelStep) {
    const WalkGrid flight = levelThenFlight();
    struct Case {
        float ratio;
        float start_x_cm;
        float distance_m;
        float end_x_cm;
    };
    for (const Case c : {Case{1.0f, 0, 0.9f, 100}, Case{0.5f, 0, 0.9f, 100}, Case{1.0f, 200, 0.9f, 280},
                         Case{0.5f, 200, 0.9f, 240}, Case{0.25f, 200, 0.9f, 220},
                         // onto the flight from the level: 20 cm level, then 28.3 cm hops
                         Case{1.0f, 160, 0.9f, 240}, Case{0.5f, 160, 0.9f, 220}}) {
        GridWalkScatter sc = seeded(5);
        sc.stair_step_ratio = c.ratio;
        Walker w(sc);
        WalkGrid grid = flight;
        const WalkNode& from =
            grid.getNodeFor(GridPoint(c.start_x_cm, 0, std::max(0.0f, c.start_x_cm - 180)));
        const State end = w.walk(grid, State(&from, Headings::RIGHT), c.distance_m, 0);
        EXPECT_EQ(end.node->x_cm, c.end_x_cm) << c.ratio << " from " << c.start_x_cm;
    }
    for (const float bad : {0.0f, -0.5f, 1.5f}) {
        GridWalkScatter sc;
        sc.stair_step_ratio = bad;
        EXPECT_NE(thrownMessage([&] { Walker w(sc); }).find("stair step ratio must be in (0, 1]"),
                  std::string::npos)
            << bad;
    }
}
