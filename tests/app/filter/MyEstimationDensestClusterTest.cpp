#include "app/filter/MyEstimationDensestCluster.h"

#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

// The bundled building's storey heights.
const std::vector<float> STOREYS_cm = {0, 380, 720, 1060};

Orvel::Particle<MyState> at(const float x_cm, const float y_cm, const float z_cm, const double weight,
                            const double hPa = 0) {
    MyState s;
    s.pCur = Point3(x_cm, y_cm, z_cm);
    s.pOld = Point3(1, 2, 3);
    s.hPa = hPa;
    return {s, weight};
}

// The weighted mean of position and pressure of the listed particles.
struct Mean {
    Point3 p;
    double hPa;
};
Mean meanOf(const Particles& particles, const std::vector<std::size_t>& members) {
    double w = 0, x = 0, y = 0, z = 0, h = 0;
    for (const std::size_t i : members) {
        const auto& p = particles[i];
        w += p.weight;
        x += p.weight * p.state.pCur.x;
        y += p.weight * p.state.pCur.y;
        z += p.weight * p.state.pCur.z;
        h += p.weight * p.state.hPa;
    }
    return {Point3(static_cast<float>(x / w), static_cast<float>(y / w), static_cast<float>(z / w)), h / w};
}

void expectEstimate(const MyState& est, const Mean& want) {
    EXPECT_NEAR(est.pCur.x, want.p.x, 0.01);
    EXPECT_NEAR(est.pCur.y, want.p.y, 0.01);
    EXPECT_NEAR(est.pCur.z, want.p.z, 0.01);
    EXPECT_NEAR(est.hPa, want.hPa, 1e-9);
    // Only what the state's arithmetic averages is set.
    EXPECT_EQ(est.pOld, Point3());
    EXPECT_EQ(est.walkState.node, nullptr);
}

float planDistance(const Point3& a, const Point3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

struct ClusterCase {
    const char* name;
    Particles particles;
    // The particles the estimate must average.
    std::vector<std::size_t> cluster;
};

TEST(MyEstimationDensestCluster, PicksTheHeavierClusterWhereTheWeightedMeanFallsBetweenThem) {
    const std::vector<ClusterCase> cases = {
        {"heavier on the left",
         {at(1000, 500, 0, 0.2, 0.1), at(1040, 520, 0, 0.2, 0.2), at(980, 470, 0, 0.2, 0.3),
          at(2500, 500, 0, 0.2, 0.4), at(2550, 480, 0, 0.2, 0.5)},
         {0, 1, 2}},
        {"heavier on the right",
         {at(1000, 500, 0, 0.15), at(1040, 520, 0, 0.15), at(980, 470, 0, 0.15), at(2500, 500, 0, 0.3, 0.4),
          at(2550, 480, 0, 0.25, 0.5)},
         {3, 4}},
        // Ten particles with half the weight, each 7 m from the next: the
        // two close ones are the densest cluster although they weigh less.
        {"concentrated against spread",
         {at(0, 0, 380, 0.05), at(700, 0, 380, 0.05), at(1400, 0, 380, 0.05), at(2100, 0, 380, 0.05),
          at(2800, 0, 380, 0.05), at(3500, 0, 380, 0.05), at(4200, 0, 380, 0.05), at(4900, 0, 380, 0.05),
          at(5600, 0, 380, 0.05), at(6300, 0, 380, 0.05), at(3000, 2000, 380, 0.2, 1.0),
          at(3100, 2100, 380, 0.2, 2.0)},
         {10, 11}},
    };
    for (const ClusterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The weights need not be normalised.
        for (const double scale : {1.0, 1e-30, 1e6}) {
            SCOPED_TRACE(scale);
            Particles particles = c.particles;
            for (auto& p : particles) p.weight *= scale;
            MyEstimationDensestCluster estimation(3.0, STOREYS_cm);
            const Mean want = meanOf(particles, c.cluster);
            expectEstimate(estimation.estimate(particles), want);

            // The fixture shows the fault: the weighted mean lies far from the cluster.
            Orvel::ParticleFilterEstimationWeightedAverage<MyState> average;
            EXPECT_GT(planDistance(average.estimate(particles).pCur, want.p), 300.0f);
        }
    }
}

TEST(MyEstimationDensestCluster, KeepsTheStoreysApart) {
    // Two clusters one above the other; the weighted mean is between the storeys.
    Particles particles = {at(1000, 1000, 0, 0.15, 0.0),   at(1020, 1000, 0, 0.15, 0.0),
                           at(1000, 1020, 0, 0.15, 0.0),   at(1000, 1000, 380, 0.2, -0.4),
                           at(1040, 1000, 380, 0.2, -0.4), at(1000, 1040, 380, 0.15, -0.4)};
    MyEstimationDensestCluster estimation(3.0, STOREYS_cm);
    const MyState est = estimation.estimate(particles);
    expectEstimate(est, meanOf(particles, {3, 4, 5}));
    EXPECT_EQ(est.pCur.z, 380.0f);

    Orvel::ParticleFilterEstimationWeightedAverage<MyState> average;
    const float z = average.estimate(particles).pCur.z;
    EXPECT_GT(z, 100.0f);
    EXPECT_LT(z, 300.0f);
}

TEST(MyEstimationDensestCluster, ResolvesEqualClustersByStoreyThenRowThenColumnInAnyOrder) {
    // Pairs of particles of exactly representable weights: the clusters weigh exactly alike.
    const auto pair = [](const float x, const float y, const float z) {
        return Particles{at(x, y, z, 0.25), at(x + 20, y + 20, z, 0.25)};
    };
    struct TieCase {
        const char* name;
        Particles first;
        Particles second;
    };
    const std::vector<TieCase> cases = {
        {"same row: the lower column", pair(1000, 1000, 0), pair(3000, 1000, 0)},
        {"the lower row before the lower column", pair(3000, 1000, 0), pair(1000, 3000, 0)},
        {"the lower storey before the lower row", pair(3000, 3000, 0), pair(1000, 1000, 720)},
        {"negative coordinates", pair(-3000, -1000, 0), pair(-1000, -1000, 0)},
    };
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.name);
        Particles forward = c.first;
        forward.insert(forward.end(), c.second.begin(), c.second.end());
        Particles backward(forward.rbegin(), forward.rend());
        MyEstimationDensestCluster estimation(3.0, STOREYS_cm);
        const Mean want = meanOf(c.first, {0, 1});
        expectEstimate(estimation.estimate(forward), want);
        expectEstimate(estimation.estimate(backward), want);
    }
}

TEST(MyEstimationDensestCluster, AveragesOnlyTheParticlesWithinTheRadiusOfTheCentre) {
    // The centre is the block's mean, about (1014, 984): the particle 280 cm
    // to the right of the core lies within 3 m of it, the one 320 cm below it
    // (in the same block) does not.
    Particles particles = {at(1000, 1000, 0, 0.9, 0.5), at(1280, 1000, 0, 0.05, 1.5),
                           at(1000, 680, 0, 0.05, 9.0)};
    MyEstimationDensestCluster estimation(3.0, STOREYS_cm);
    expectEstimate(estimation.estimate(particles), meanOf(particles, {0, 1}));
}

TEST(MyEstimationDensestCluster, FallsBackOnTheBlockWhenNoParticleIsNearItsCentre) {
    // Radius 1 m: the block around the first particle's cell holds all three,
    // whose mean (48.5, 195) is more than 1 m from each of them.
    Particles particles = {at(0, 0, 0, 0.02), at(-100, 199, 0, 0.49), at(199, 199, 0, 0.49)};
    MyEstimationDensestCluster estimation(1.0, STOREYS_cm);
    expectEstimate(estimation.estimate(particles), meanOf(particles, {0, 1, 2}));
}

TEST(MyEstimationDensestCluster, FindsTheClusterAmongThousandsOfCellsAndForgetsThemForTheNextSet) {
    // 2500 particles 4 m apart, each alone in its block, and two more that
    // join one of them: far more cells than the table starts with, and the
    // cluster's cell is filled both before and after the table grows.
    const auto scattered = [](const float joinedX, const float joinedY) {
        Particles particles = {at(joinedX + 30, joinedY, 720, 1.0, 2.0),
                               at(joinedX, joinedY + 30, 720, 1.0, 4.0)};
        for (int i = 0; i < 50; ++i)
            for (int j = 0; j < 50; ++j) particles.push_back(at(400.0f * i, 400.0f * j, 720, 1.0));
        return particles;
    };
    MyEstimationDensestCluster estimation(1.0, STOREYS_cm);
    for (const auto& [x, y] :
         std::vector<std::pair<float, float>>{{8000, 12000}, {400, 19600}, {8000, 12000}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        Particles particles = scattered(x, y);
        const std::size_t joined = 2 + static_cast<std::size_t>(x / 400 * 50 + y / 400);
        ASSERT_EQ(particles[joined].state.pCur, Point3(x, y, 720));
        expectEstimate(estimation.estimate(particles), meanOf(particles, {0, 1, joined}));
    }
}

TEST(MyEstimationDensestCluster, FailsOnWeightsOrPositionsItCannotAverage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct FailureCase {
        const char* name;
        Particles particles;
        const char* text;
    };
    const std::vector<FailureCase> cases = {
        {"all zero", {at(0, 0, 0, 0), at(100, 0, 0, 0)}, "the sum of particle weights is null!"},
        {"empty set", {}, "the sum of particle weights is null!"},
        {"one NaN", {at(0, 0, 0, 0.5), at(100, 0, 0, nan)}, "the sum of particle weights is NaN!"},
        {"infinite",
         {at(0, 0, 0, std::numeric_limits<double>::infinity())},
         "the sum of particle weights is infinite!"},
        {"position NaN",
         {at(0, std::numeric_limits<float>::quiet_NaN(), 0, 1)},
         "a particle's position is not finite!"},
    };
    MyEstimationDensestCluster estimation(3.0, STOREYS_cm);
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const std::string what = thrown([&] { estimation.estimate(c.particles); });
        EXPECT_EQ(what.rfind("in:\t", 0), 0u) << what;
        EXPECT_EQ(what.substr(what.find("\nerror:\t") + 8), c.text) << what;
    }
}

TEST(MyEstimationDensestCluster, RefusesARadiusOrStoreysItCannotWorkWith) {
    for (const double radius_m : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(radius_m);
        EXPECT_NE(thrown([&] { MyEstimationDensestCluster(radius_m, STOREYS_cm); }).find("cluster radius"),
                  std::string::npos);
    }
    EXPECT_NE(thrown([] { MyEstimationDensestCluster(3.0, {}); }).find("storey heights"), std::string::npos);
}

} // namespace
