// Storey changes beside the grid's stairwells on two storeys drawn one above
// the other with nothing joining them: where a particle may go, what its
// pressure value becomes, and a cloud following a pressure drop that no
// walk over the grid could explain; led by the barometer, a cloud that
// follows a storey's pressure change, up, down or in a lift, and stays put
// without one.

#include "app/filter/MyStoreyChange.h"

#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSystematic.h"
#include "app/baro/BarometerModel.h"
#include "tests/app/eval/ProgramRun.h"
#include "tests/app/particles/TestGrids.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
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

// A walker whose pressure the barometer reads every half second: the
// observed pressure change and whether a step was counted, for each update.
struct Update {
    double hPa = 0;
    bool stepped = true;
};

// `still` updates at the start's pressure, then a change of `change` hPa over
// `ramp` updates, then `after` updates at the new pressure.
std::vector<Update> pressureChange(const double change, const int still, const int ramp, const int after,
                                   const bool stepped = true) {
    std::vector<Update> updates;
    for (int i = 0; i < still; ++i) updates.push_back({0, stepped});
    for (int i = 1; i <= ramp; ++i) updates.push_back({change * i / ramp, stepped});
    for (int i = 0; i < after; ++i) updates.push_back({change, stepped});
    return updates;
}

constexpr double STOREY_hPa = 4 * MyTransition::DEFINED_HPA_PER_M;

double shareAt(const Particles& particles, const float z) {
    std::size_t there = 0;
    for (const auto& p : particles) there += p.state.pCur.z == z;
    return static_cast<double>(there) / static_cast<double>(particles.size());
}

// After one update: how many particles the change moved, and the share on
// each of the three storeys.
struct AfterUpdate {
    std::size_t moved = 0;
    std::array<double, 3> share{};
};

// Scores every update's particles by the barometer and resamples them with
// `change`, whose pressure watch reads `moment`.
std::vector<AfterUpdate> replay(Particles& particles, MyStoreyChange& change, MyPressureWatch::Moment& moment,
                                const std::vector<Update>& updates) {
    BarometerModel barometer;
    std::vector<AfterUpdate> after;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        BarometerObservation observed(updates[i].hPa);
        MyObservation obs;
        obs.barometer = &observed;
        double sum = 0;
        for (auto& p : particles) sum += p.weight *= barometer.score(p.state, obs);
        for (auto& p : particles) p.weight /= sum;
        moment = {500 * i, updates[i].hPa, updates[i].stepped};
        change.resample(particles);
        after.push_back(
            {change.getMoved(), {shareAt(particles, 0), shareAt(particles, 400), shareAt(particles, 800)}});
    }
    return after;
}

std::size_t movedIn(const std::vector<AfterUpdate>& updates) {
    std::size_t total = 0;
    for (const AfterUpdate& u : updates) total += u.moved;
    return total;
}

// Three storeys, each over the same plan, joined by nothing.
class MyStoreyChangeFollowingThePressure : public ::testing::Test {
protected:
    Grid<MyGridNode> grid{20};
    MyPressureWatch::Moment moment;

    void SetUp() override {
        for (const int z : {0, 400, 800}) addPatch(grid, 0, 0, z, 8);
    }

    Particles cloud(const std::size_t n, const float z) {
        const MyGridNode* node = grid.getNodePtrFor(GridPoint(60, 60, z));
        MyState s;
        s.pCur = static_cast<Point3>(*node);
        s.pOld = s.pCur;
        s.walkState = GridWalkState<MyGridNode>(node, Heading(1.0f));
        s.hPa = -(z / 100.0) * MyTransition::DEFINED_HPA_PER_M;
        return Particles(n, Orvel::Particle<MyState>(s, 1.0 / static_cast<double>(n)));
    }

    MyStoreyChange following(const double rate, const bool onlyStill = false, const double window_s = 10) {
        MyStoreyChange change(std::make_unique<Systematic>(3), grid, {0, 400, 800}, 0.0, 17);
        change.followPressure([this] { return moment; }, {rate, window_s, onlyStill});
        return change;
    }
};

TEST_F(MyStoreyChangeFollowingThePressure, FollowsAStoreysPressureChangeUpOrDownAndNoFurther) {
    Particles climbing = cloud(2000, 0);
    MyStoreyChange up = following(0.2);
    const std::vector<AfterUpdate> climb =
        replay(climbing, up, moment, pressureChange(-STOREY_hPa, 10, 20, 30));
    EXPECT_GT(climb.back().share[1], 0.95);
    // nobody moves before the walker is half-way up, nor on past the storey he reached
    for (std::size_t i = 0; i < climb.size(); ++i) {
        if (i < 20) {
            EXPECT_EQ(climb[i].moved, 0u) << "update " << i;
        }
        EXPECT_EQ(climb[i].share[2], 0.0) << "update " << i;
    }
    // the change takes several updates, as the climb does
    EXPECT_LT(climb[20].share[1], 0.5);
    for (const auto& p : climbing) {
        if (p.state.pCur.z != 400) continue;
        ASSERT_EQ(p.state.pCur, Point3(60, 60, 400));
        ASSERT_FLOAT_EQ(static_cast<float>(p.state.hPa), static_cast<float>(-STOREY_hPa));
    }

    Particles descending = cloud(2000, 800);
    MyStoreyChange down = following(0.2);
    moment = {};
    const std::vector<AfterUpdate> descent =
        replay(descending, down, moment, pressureChange(STOREY_hPa, 10, 20, 30));
    EXPECT_GT(descent.back().share[1], 0.95);
    for (const AfterUpdate& u : descent) EXPECT_EQ(u.share[0], 0.0);

    // without the following, the same climb leaves the cloud below
    Particles unjoined = cloud(2000, 0);
    MyStoreyChange blind(std::make_unique<Systematic>(3), grid, {0, 400, 800}, 0.0, 17);
    moment = {};
    EXPECT_EQ(movedIn(replay(unjoined, blind, moment, pressureChange(-STOREY_hPa, 10, 20, 30))), 0u);
    EXPECT_EQ(shareAt(unjoined, 0), 1.0);
}

TEST_F(MyStoreyChangeFollowingThePressure, StaysWithoutAPressureChangeOfHalfAStorey) {
    // a steady pressure with the scatter of a phone barometer
    std::vector<Update> steady;
    for (int i = 0; i < 120; ++i) steady.push_back({i % 2 == 0 ? 0.04 : -0.04, true});
    Particles still = cloud(2000, 400);
    MyStoreyChange change = following(1.0);
    EXPECT_EQ(movedIn(replay(still, change, moment, steady)), 0u);
    EXPECT_EQ(shareAt(still, 400), 1.0);

    // a third of a storey's pressure in a few seconds: a door's draught, or a ramp
    Particles ramp = cloud(2000, 400);
    MyStoreyChange third = following(1.0);
    moment = {};
    EXPECT_EQ(movedIn(replay(ramp, third, moment, pressureChange(-STOREY_hPa / 3, 0, 10, 20))), 0u);

    // the weather's drift of a whole storey's pressure over five minutes
    Particles drifting = cloud(2000, 400);
    MyStoreyChange drift = following(1.0);
    moment = {};
    EXPECT_EQ(movedIn(replay(drifting, drift, moment, pressureChange(-STOREY_hPa, 0, 600, 20))), 0u);
    EXPECT_EQ(shareAt(drifting, 400), 1.0);
}

TEST_F(MyStoreyChangeFollowingThePressure, ALiftMovesTheCloudOnlyWithoutSteps) {
    const auto upstairsAfterRide = [this](const bool stepped) {
        Particles particles = cloud(2000, 0);
        MyStoreyChange lift = following(0.3, /*onlyStill=*/true, 4);
        moment = {};
        replay(particles, lift, moment, pressureChange(-STOREY_hPa, 6, 10, 10, stepped));
        return shareAt(particles, 400);
    };
    EXPECT_GT(upstairsAfterRide(false), 0.95);
    EXPECT_EQ(upstairsAfterRide(true), 0.0);

    // the walker steps out of the lift at the new storey: the cloud has followed during the ride
    Particles particles = cloud(2000, 0);
    MyStoreyChange lift = following(0.3, true, 4);
    moment = {};
    std::vector<Update> ride = pressureChange(-STOREY_hPa, 6, 10, 6, false);
    for (int i = 0; i < 10; ++i) ride.push_back({-STOREY_hPa, true});
    replay(particles, lift, moment, ride);
    EXPECT_GT(shareAt(particles, 400), 0.95);
}

// Storey 1 has no floor over the cloud's plan position, as a mezzanine
// covers only part of the hall below.
class MyStoreyChangeFollowingPastAMezzanine : public MyStoreyChangeFollowingThePressure {
protected:
    void SetUp() override {
        addPatch(grid, 0, 0, 0, 8);
        addPatch(grid, 200, 0, 400, 4);
        addPatch(grid, 0, 0, 800, 8);
    }
};

TEST_F(MyStoreyChangeFollowingPastAMezzanine, PassesOverAStoreyWithoutFloorThereToTheOneThePressureNames) {
    Particles twoUp = cloud(2000, 0);
    MyStoreyChange change = following(0.2);
    const std::vector<AfterUpdate> climb =
        replay(twoUp, change, moment, pressureChange(-2 * STOREY_hPa, 10, 30, 30));
    EXPECT_GT(climb.back().share[2], 0.95);
    for (const auto& p : twoUp) {
        if (p.state.pCur.z != 800) continue;
        ASSERT_EQ(p.state.pCur, Point3(60, 60, 800));
        ASSERT_FLOAT_EQ(static_cast<float>(p.state.hPa), static_cast<float>(-2 * STOREY_hPa));
    }

    // one storey's pressure names the mezzanine, which has no floor there
    Particles oneUp = cloud(2000, 0);
    MyStoreyChange mezzanine = following(0.2);
    moment = {};
    EXPECT_EQ(movedIn(replay(oneUp, mezzanine, moment, pressureChange(-STOREY_hPa, 10, 20, 30))), 0u);
}

TEST(StoreyFollowing, IsRefusedWhereTheSiteSaysItsDrawingShowsEveryWayBetweenStoreys) {
    const ProgramRun refused =
        runProgram({"--headless", "--set", "filter.particles=300", "--set", "storey.follow_rate=0.2"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("storey.follow_rate = 0.2 moves particles between storeys"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("add joins = \"unknown\" to "), std::string::npos) << refused.err;
}

} // namespace
