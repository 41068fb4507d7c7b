/*
 * Checks that the combined evaluation overwrites each particle's weight with the product of the
 * models in use and returns the sum of the weights. The scoring tests run evaluation on five
 * spread particles, then compare the result with factors asked from separate WiFi, beacon and
 * barometer models, or with a fixed value or bound. The fixture's observation points at step, turn
 * and barometer objects that the fixture owns; evaluation zeroes the first two, so a test that
 * looks at them must refill them before each run. Two further tests look only at the model list.
 */
#include "app/radio/BeaconEvaluation.h"
#include "app/radio/WiFiModel.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/filter/MyEvaluation.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

const uint64_t NOW_MS = 50000;

// Particles spread over the building's storeys, each with its own pressure
// change, and stale weights that the evaluation must replace.
Particles spreadParticles() {
    const Point3 positions[] = {Point3(300, 1300, 1060), Point3(1800, 3300, 380), Point3(6900, 4500, 720),
                                Point3(3500, 3400, 0), Point3(6000, 4000, 380)};
    Particles ps;
    // Steps of 0.15 from -0.3 give about -0.3, -0.15, 0, 0.15 and 0.3, so the barometer sees
    // falls, rises and no change.
    double hPa = -0.3;
    for (const Point3& p : positions) {
        Orvel::Particle<MyState> part;
        part.state.pCur = p;
        part.state.hPa = hPa;
        part.weight = 7.5;
        hPa += 0.15;
        ps.push_back(part);
    }
    return ps;
}

// The offset shifts all three access points alike: scan(467) turns -67, -80 and -50 into 400, 387
// and 417.
WiFiObservation scan(const int rssiOffset = 0) {
    WiFiObservation w;
    w.entries.emplace_back(NOW_MS - 1200, "00:04:96:6b:64:99", 2437, -67 + rssiOffset);
    w.entries.emplace_back(NOW_MS - 1200, "00:04:96:7d:07:79", 2437, -80 + rssiOffset);
    w.entries.emplace_back(NOW_MS - 1200, "11:22:33:44:55:66", 2437, -50 + rssiOffset);
    return w;
}

// obs holds plain pointers to the members beside it, so a test can change baro, steps or turns
// directly and the next evaluation sees it. SetUp runs anew for each test, so no test inherits
// cleared accumulators or rewritten weights.
class MyEvaluationWithObservation : public ::testing::Test {
protected:
    StepObservation steps;
    TurnObservation turns;
    BarometerObservation baro{-0.1};
    MyObservation obs;
    Particles ps = spreadParticles();

    void SetUp() override {
        obs.wifi = scan();
        obs.beacons.entries.emplace_back(NOW_MS - 2000, "48:EF:8D:77:66:DF", -75);
        obs.beacons.entries.emplace_back(NOW_MS - 500, "49:23:D8:7F:E8:D2", -88);
        obs.latestSensorDataTS = NOW_MS;
        obs.barometer = &baro;
        obs.step = &steps;
        obs.turn = &turns;
        steps.steps = 4;
        turns.delta_heading = 35;
        turns.delta_motion = 2.5f;
    }
};

// The fields stand in the parameter order of setUsage, which the positional initialisation from
// the mask bits relies on.
struct Usage {
    bool wifi, step, turn, baro, ib;
};

} // namespace

// Every combination of models weights each particle by the product of the
// models it asks, computed here from the models themselves.
TEST_F(MyEvaluationWithObservation, WeightIsTheProductOfTheModelsInUse) {
    // The separate WiFi model has to be given the scan before it is asked for a probability;
    // MyEvaluation gets it from obs instead.
    WiFiEvaluation wifi;
    wifi.nextObservation(obs.wifi);
    const BeaconEvaluation beacons;
    const BarometerEvaluation barometer;

    // Each bit switches one model: mask 9 = 1 + 8 is WiFi and barometer only. Step and turn add no
    // factor to the expected product, so masks that differ only in bits 2 and 4 expect equal
    // weights.
    for (int mask = 0; mask < 32; ++mask) {
        const Usage u{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0, (mask & 16) != 0};
        // A fresh copy for each mask starts again from the stale weight 7.5; a weight multiplied
        // onto the old one instead of replacing it would show here.
        Particles particles = ps;
        MyEvaluation eval;
        eval.setUsage(u.wifi, u.step, u.turn, u.baro, u.ib);

        const double sum = eval.evaluation(particles, obs);

        double expectedSum = 0;
        for (size_t i = 0; i < particles.size(); ++i) {
            double expected = 1.0;
            if (u.wifi) expected *= wifi.getProbability(ps[i].state, obs);
            if (u.baro) expected *= barometer.getProbability(ps[i].state, &baro);
            if (u.ib) expected *= beacons.getProbability(ps[i].state, obs);
            EXPECT_DOUBLE_EQ(particles[i].weight, expected) << "mask " << mask << " particle " << i;
            // Adds the weights just written, in particle order, so the sum check tests the
            // returned total on its own and not the models a second time.
            expectedSum += particles[i].weight;
        }
        EXPECT_DOUBLE_EQ(sum, expectedSum) << "mask " << mask;
    }
}

TEST_F(MyEvaluationWithObservation, AllModelsOffGivesWeightOneAndTheParticleCount) {
    MyEvaluation eval;
    eval.setUsage(false, false, false, false, false);
    EXPECT_DOUBLE_EQ(eval.evaluation(ps, obs), static_cast<double>(ps.size()));
    for (const auto& p : ps) EXPECT_EQ(p.weight, 1.0);
}

TEST_F(MyEvaluationWithObservation, BarometerIsSkippedWhileThereIsNoObservation) {
    // A NaN sigma stops the run if the barometer model is asked at all.
    obs.barometer = nullptr;
    MyEvaluation eval(MyEvaluation::definedModels(Site::current(), std::numeric_limits<float>::quiet_NaN()));
    ASSERT_NO_THROW(eval.evaluation(ps, obs));

    WiFiEvaluation wifi;
    wifi.nextObservation(obs.wifi);
    const BeaconEvaluation beacons;
    for (size_t i = 0; i < ps.size(); ++i) {
        EXPECT_DOUBLE_EQ(ps[i].weight,
                         wifi.getProbability(ps[i].state, obs) * beacons.getProbability(ps[i].state, obs));
    }

    // The counter-check: with an observation present the same evaluation must throw, which proves
    // that the NaN sigma does trip the model and that the pass above came from skipping it.
    obs.barometer = &baro;
    EXPECT_THROW(eval.evaluation(ps, obs), Exception);
}

TEST_F(MyEvaluationWithObservation, ClearsTheStepAndTurnAccumulatorsWhateverTheFlags) {
    for (const bool on : {true, false}) {
        // Refilled in every round, because the evaluation of the round before left zeros and the
        // checks would then pass without any clearing.
        steps.steps = 4;
        turns.delta_heading = 35;
        turns.delta_motion = 2.5f;
        MyEvaluation eval;
        eval.setUsage(on, on, on, on, on);
        eval.evaluation(ps, obs);
        EXPECT_EQ(steps.steps, 0);
        EXPECT_EQ(turns.delta_heading, 0.0f);
        EXPECT_EQ(turns.delta_motion, 0.0f);
    }
}

TEST_F(MyEvaluationWithObservation, ZeroWiFiLikelihoodZeroesTheWeightWhateverTheOtherFactors) {
    // 400 dB above any model value: the joint likelihood underflows to 0.
    obs.wifi = scan(467);
    MyEvaluation eval;
    EXPECT_EQ(eval.evaluation(ps, obs), 0.0);
    for (const auto& p : ps) EXPECT_EQ(p.weight, 0.0);

    // The next update scores the next scan: it is taken at every update.
    obs.wifi = scan();
    // The same evaluation object must recover: the old weights of 0 are replaced, not multiplied,
    // and the scan of the update before must not linger.
    EXPECT_GT(eval.evaluation(ps, obs), 0.0);
    for (const auto& p : ps) EXPECT_GT(p.weight, 0.0);
}

TEST(MyEvaluation, StartsWithEveryModelInUse) {
    const MyEvaluation eval;
    std::vector<std::string> names;
    // The list has its own order, with the barometer and beacon before step and turn, unlike the
    // parameters of setUsage.
    for (const auto& m : eval.getModels()) names.push_back(m->name());
    EXPECT_EQ(names, (std::vector<std::string>{"WiFi", "barometer", "beacon", "step", "turn"}));
}

// The defined names of the models and their flags follow what setUsage leaves in the list.
TEST(MyEvaluation, TheDefinedNamesOfTheModelsFollowTheList) {
    for (int bits = 0; bits < 32; ++bits) {
        const bool wifi = bits & 1, step = bits & 2, turn = bits & 4, baro = bits & 8, ib = bits & 16;
        MyEvaluation eval;
        eval.setUsage(wifi, step, turn, baro, ib);
        EXPECT_EQ(eval.useWifi(), wifi) << bits;
        EXPECT_EQ(eval.useStep(), step) << bits;
        EXPECT_EQ(eval.useTurn(), turn) << bits;
        EXPECT_EQ(eval.useBaro(), baro) << bits;
        EXPECT_EQ(eval.useIB(), ib) << bits;
        // The pointer must lead to the evaluation inside the listed model, not to a copy. The
        // conditional dereferences find only when the WiFi model is in the list.
        EXPECT_EQ(eval.wifiEval(), wifi ? &eval.find<WiFiModel>()->evaluation : nullptr) << bits;
        EXPECT_EQ(eval.barometerEval() != nullptr, baro) << bits;
        if (baro) {
            EXPECT_EQ(eval.barometerEval()->barometerSigma, 0.1f) << bits;
        }
    }
}

TEST(MyEvaluation, DefaultObservationWithoutAccumulatorsIsScoredWithoutTouchingThem) {
    const MyObservation obs;
    Particles ps = spreadParticles();
    MyEvaluation eval;
    const double sum = eval.evaluation(ps, obs);
    // No scan scores 1, an empty beacon window 0.15 · e^0.15, no barometer is skipped.
    const double expected = 0.15 * std::exp(0.15);
    // The expected weight is about 0.1743 for every particle whatever its position or pressure, so
    // the five sum to about 0.871.
    for (const auto& p : ps) EXPECT_DOUBLE_EQ(p.weight, expected);
    EXPECT_DOUBLE_EQ(sum, expected * static_cast<double>(ps.size()));
}
