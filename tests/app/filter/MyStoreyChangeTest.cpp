// Storey changes beside the grid's stairwells on two storeys drawn one above
// the other with nothing joining them: where a particle may go, what its
// pressure value becomes, and a cloud following a pressure drop that no
// walk over the grid could explain.

#include "app/filter/MyStoreyChange.h"

#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSystematic.h"
#include "app/baro/BarometerModel.h"
#include "tests/app/particles/TestGrids.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;
using Systematic = Orvel::ParticleFilterResamplingSystematic<MyState>;

class MyStoreyChangeOnUnjoinedStoreys : public ::testing::Test {
protected:
    Grid<MyGridNode> grid{20};
    // storey 1 covers only the half x >= 100 of storey 0
    void SetUp() override {
        addPatch(grid, 0, 0, 0, 10);
        addPatch(grid, 100, 0, 400, 5);
    }

    Particles cloud(const std::size_t n, const float x, const float z) {
        const MyGridNode* node = grid.getNodePtrFor(GridPoint(x, 40, z));
        MyState s;
        s.pCur = static_cast<Point3>(*node);
        s.pOld = s.pCur;
        s.walkState = GridWalkState<MyGridNode>(node, Heading(1.0f));
        return Particles(n, Orvel::Particle<MyState>(s, 1.0 / static_cast<double>(n)));
    }

    MyStoreyChange change(const double rate) {
        return MyStoreyChange(std::make_unique<Systematic>(3), grid, {0, 400}, rate, 11);
    }
};

TEST_F(MyStoreyChangeOnUnjoinedStoreys, MovesTheRatesShareStraightUpWithThePressureOfItsHeight) {
    Particles particles = cloud(4000, 140, 0);
    MyStoreyChange up = change(0.25);
    up.resample(particles);
    EXPECT_NEAR(static_cast<double>(up.getMoved()), 1000, 100);
    std::size_t upstairs = 0;
    for (const auto& p : particles) {
        if (p.state.pCur.z == 0) continue;
        ++upstairs;
        ASSERT_EQ(p.state.pCur, Point3(140, 40, 400));
        ASSERT_EQ(p.state.pOld, p.state.pCur);
        ASSERT_EQ(p.state.walkState.node, grid.getNodePtrFor(GridPoint(140, 40, 400)));
        ASSERT_EQ(p.state.walkState.heading.getRAD(), 1.0f);
        ASSERT_FLOAT_EQ(static_cast<float>(p.state.hPa), -4 * MyTransition::DEFINED_HPA_PER_M);
    }
    EXPECT_EQ(upstairs, up.getMoved());

    // from the top storey the only way is down, back to the pressure of the start
    Particles above = cloud(1000, 140, 400);
    for (auto& p : above) p.state.hPa = -0.42;
    MyStoreyChange everyone = change(1.0);
    everyone.resample(above);
    EXPECT_EQ(everyone.getMoved(), 1000u);
    for (const auto& p : above) {
        ASSERT_EQ(p.state.pCur.z, 0.0f);
        ASSERT_NEAR(p.state.hPa, 0.0, 1e-6);
    }
}

TEST_F(MyStoreyChangeOnUnjoinedStoreys, StaysWhereTheOtherStoreyHasNoNodeAboveOrTheRateIsZero) {
    Particles outside = cloud(500, 40, 0);
    MyStoreyChange everyone = change(1.0);
    everyone.resample(outside);
    EXPECT_EQ(everyone.getMoved(), 0u);
    for (const auto& p : outside) ASSERT_EQ(p.state.pCur, Point3(40, 40, 0));

    Particles inside = cloud(500, 140, 0);
    MyStoreyChange never = change(0.0);
    never.resample(inside);
    EXPECT_EQ(never.getMoved(), 0u);
    for (const auto& p : inside) ASSERT_EQ(p.state.pCur.z, 0.0f);
}

// The walker took a lift: the pressure fell by one storey's worth while he
// stood still. The barometer alone lets the cloud follow only with the change.
TEST_F(MyStoreyChangeOnUnjoinedStoreys, LetsTheCloudFollowAPressureDropWhereNoStairwellIsDrawn) {
    const auto upstairsAfterDrop = [this](const double rate) {
        Particles particles = cloud(2000, 140, 0);
        MyStoreyChange resampling = change(rate);
        BarometerModel barometer;
        BarometerObservation dropped(-4 * MyTransition::DEFINED_HPA_PER_M);
        MyObservation obs;
        obs.barometer = &dropped;
        for (int update = 0; update < 10; ++update) {
            double sum = 0;
            for (auto& p : particles) sum += p.weight *= barometer.score(p.state, obs);
            for (auto& p : particles) p.weight /= sum;
            resampling.resample(particles);
        }
        std::size_t upstairs = 0;
        for (const auto& p : particles) upstairs += p.state.pCur.z == 400.0f;
        return static_cast<double>(upstairs) / static_cast<double>(particles.size());
    };
    EXPECT_EQ(upstairsAfterDrop(0.0), 0.0);
    EXPECT_GT(upstairsAfterDrop(0.05), 0.8);
}

// The radio votes for storey 1 while the whole cloud stands on storey 0,
// where evidence by storey alone changes no weight.
TEST_F(MyStoreyChangeOnUnjoinedStoreys, RecoversTheVotedStoreyOnlyWhileItHoldsTooFewParticles) {
    Particles particles = cloud(4000, 140, 0);
    MyStoreyChange recovery = change(0.0);
    int vote = -1;
    recovery.recoverTowards([&vote] { return vote; }, 0.3, 0.2);
    recovery.resample(particles);
    EXPECT_EQ(recovery.getMoved(), 0u);

    vote = 1;
    recovery.resample(particles);
    EXPECT_NEAR(static_cast<double>(recovery.getMoved()), 800, 100);
    std::size_t upstairs = 0;
    for (const auto& p : particles) {
        if (p.state.pCur.z != 400) continue;
        ++upstairs;
        ASSERT_EQ(p.state.pCur, Point3(140, 40, 400));
        // not a climb: the walker was upstairs all along, the pressure change since the start stays
        ASSERT_EQ(p.state.hPa, 0.0);
    }
    EXPECT_EQ(upstairs, recovery.getMoved());

    // 20 % upstairs is still below 30 %; after the second round there are enough
    recovery.resample(particles);
    EXPECT_GT(recovery.getMoved(), 0u);
    recovery.resample(particles);
    EXPECT_EQ(recovery.getMoved(), 0u);

    // where the voted storey has no node above, nobody moves
    Particles outside = cloud(500, 40, 0);
    recovery.resample(outside);
    EXPECT_EQ(recovery.getMoved(), 0u);
}

} // namespace
