// When the weights of an update add up to 0, NaN or infinity the evaluation
// names the model that made them so; on a usable sum it reports nothing and
// leaves the weights as they were.

#include "app/radio/WiFiEvaluation.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/filter/MyEvaluation.h"
#include "app/radio/fingerprints/FingerprintModel.h"
#include "tests/support/BundledSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

// The moment every fixture observation is dated from: fill() puts the scan 1000 ms and the beacon
// sighting 500 ms before it, so neither lies in the future of the update.
const uint64_t NOW_MS = 50000;

class WeightSumFault : public ::testing::Test {
protected:
    StepObservation steps;
    TurnObservation turns;
    BarometerObservation baro{0.1};
    // Holds pointers to the three members above, not copies, so a change to baro.hpa after fill()
    // is what the next evaluation sees.
    MyObservation obs;
    Particles ps;

    // fill() is separate from SetUp() because tests that evaluate several inputs call it again to
    // start over from usable data.
    void SetUp() override { fill(); }

    // Five particles on the storeys, a usable observation of every model.
    void fill() {
        // On a second call the old particles would stay otherwise, and the messages that count 5
        // particles would count 10.
        ps.clear();
        for (const Point3& p : {Point3(300, 1300, 1060), Point3(1800, 3300, 380), Point3(6900, 4500, 720),
                                Point3(3500, 3400, 0), Point3(6000, 4000, 380)}) {
            Orvel::Particle<MyState> part;
            part.state.pCur = p;
            // Equal to the observed change set below, so the barometer model sees no deviation
            // until a test moves one of the two.
            part.state.hPa = 0.1;
            ps.push_back(part);
        }
        // The barometer case writes through obs.barometer into this member, so replacing obs alone
        // would not undo it.
        baro.hpa = 0.1;
        obs = MyObservation();
        obs.wifi.entries.emplace_back(NOW_MS - 1000, "00:04:96:6b:64:99", 2437, -67);
        obs.wifi.entries.emplace_back(NOW_MS - 1000, "00:04:96:7d:07:79", 2437, -80);
        obs.beacons.entries.emplace_back(NOW_MS - 500, "48:EF:8D:77:66:DF", -75);
        obs.latestSensorDataTS = NOW_MS;
        obs.barometer = &baro;
        obs.step = &steps;
        obs.turn = &turns;
    }
};

// spoil turns the usable input of fill() into one that a single model cannot score. what is
// matched as a part of the fault's text, not as the whole.
struct FaultCase {
    const char* name;
    std::function<void(MyObservation&, Particles&)> spoil;
    // the name of the model to blame
    std::string model;
    std::string what;
};

TEST_F(WeightSumFault, NamesTheModelThatMadeTheWeightsUnusable) {
    const std::vector<FaultCase> cases = {
        {"a scan 400 dB above any model value",
         [](MyObservation& o, Particles&) {
             // Lifts the readings of -67 and -80 to 400 and 387. The access points stay the
             // surveyed ones, which is why the message still counts 2.
             for (WiFiObservationEntry& e : o.wifi.entries) e.rssi += 467;
         },
         "WiFi",
         "the WiFi model scored every one of the 5 particles 0 (its scan holds 2 surveyed access points)"},
        {"a pressure change thousands of sigmas away",
         [](MyObservation& o, Particles&) { o.barometer->hpa = 50; }, "barometer",
         "the barometer model scored every one of the 5 particles 0 (observed pressure change 50 hPa, sigma "
         "0.1 hPa)"},
        {"a beacon sighting no distance explains",
         [](MyObservation& o, Particles&) {
             // Joins the sighting fill() already placed, hence the 2 sightings in the message.
             o.beacons.entries.emplace_back(NOW_MS, "49:23:D8:7F:E8:D2", -100000);
         },
         "beacon", "the beacon model scored every one of the 5 particles 0 (its window holds 2 sightings)"},
        {"a particle at no position",
         [](MyObservation&, Particles& p) { p[2].state.pCur.x = std::numeric_limits<float>::quiet_NaN(); },
         "WiFi", "the WiFi model scored 1 of the 5 particles NaN"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case, whose changes reach the particles, the observation and the
        // barometer member.
        fill();
        c.spoil(obs, ps);
        MyEvaluation eval;
        const double sum = eval.evaluation(ps, obs);
        // Written as a negation because it must hold for 0 and for NaN alike; a comparison such as
        // sum <= 0 is false for NaN.
        EXPECT_FALSE(sum > 0) << sum;
        const MyEvaluation::WeightSumFault* fault = eval.weightSumFault();
        ASSERT_NE(fault, nullptr);
        ASSERT_NE(fault->model, nullptr);
        EXPECT_EQ(fault->model->name(), c.model);
        EXPECT_THAT(fault->what, HasSubstr(c.what));
        // NaN is unequal to itself, so the two sums are compared by whether they are NaN, not by
        // value.
        EXPECT_EQ(std::isnan(fault->sum), std::isnan(sum));
    }
}

// Without a floor, a cloud far from every fingerprint the scan matched scores 0 throughout.
TEST_F(WeightSumFault, NamesTheFingerprintModelWhenTheMatchedFingerprintsAreFarFromEveryParticle) {
    // The fingerprint gets the very readings of the current scan, so it matches by radio; only its
    // place, 1e6 along x and y while the particles stay below 7000, drives the score to 0.
    WiFiObservation scanThere;
    for (const WiFiObservationEntry& e : obs.wifi.entries) scanThere.entries.push_back(e);
    const std::vector<Fingerprint> fps = {{1e6f, 1e6f, 0, readingsOf(scanThere)}};
    MyEvaluation eval;
    FingerprintEvaluation::Model noFloor;
    noFloor.floor = 0;
    eval.add(std::make_unique<FingerprintModel>(fps, noFloor));
    EXPECT_FALSE(eval.evaluation(ps, obs) > 0);
    const MyEvaluation::WeightSumFault* fault = eval.weightSumFault();
    ASSERT_NE(fault, nullptr);
    ASSERT_NE(fault->model, nullptr);
    EXPECT_STREQ(fault->model->name(), "fingerprint");
    EXPECT_THAT(fault->what, HasSubstr("the fingerprint model scored every one of the 5 particles 0 (1 "
                                       "fingerprints matched the last scan)"));

    // with the default floor the same cloud keeps its weights
    fill();
    MyEvaluation floored;
    floored.add(std::make_unique<FingerprintModel>(fps));
    EXPECT_GT(floored.evaluation(ps, obs), 0);
    EXPECT_EQ(floored.weightSumFault(), nullptr);
}

TEST_F(WeightSumFault, AProductThatUnderflowsIsToldAsSuchWithTheScores) {
    // With one particle the sum of the weights is just the product of its scores, so the underflow
    // can be searched for by hand.
    ps.resize(1);
    const MyState& state = ps[0].state;
    WiFiEvaluation wifi;
    // The scan has to be handed over before getProbability is asked for a score.
    wifi.nextObservation(obs.wifi);
    const double wifiScore = wifi.getProbability(state, obs);
    const double beaconScore = BeaconEvaluation().getProbability(state, obs);
    ASSERT_GT(wifiScore, 0);
    ASSERT_GT(beaconScore, 0);
    // Some 38.5 sigmas off, the barometer's density is a positive denormal
    // that no product with the other two scores survives.
    bool found = false;
    // Walks outwards in steps of 0.001 sigma until the barometer's score is still positive but the
    // product is 0. At z = 38.5 the observed change is 0.1 + 3.85 = 3.95 hPa. The loop ends on the
    // first hit, so baro.hpa keeps that value for the evaluation below.
    for (double z = 38.0; z < 39.5 && !found; z += 0.001) {
        baro.hpa = state.hPa + z * 0.1;
        const double baroScore = BarometerEvaluation().getProbability(state, obs.barometer);
        found = baroScore > 0 && wifiScore * baroScore * beaconScore == 0;
    }
    ASSERT_TRUE(found);

    MyEvaluation eval;
    EXPECT_EQ(eval.evaluation(ps, obs), 0.0);
    const MyEvaluation::WeightSumFault* fault = eval.weightSumFault();
    ASSERT_NE(fault, nullptr);
    // No model is to blame on its own, so the pointer is null and the text has to carry the
    // explanation.
    EXPECT_EQ(fault->model, nullptr);
    EXPECT_THAT(fault->what, HasSubstr("no single model scored every particle 0, but the product of their "
                                       "scores underflows to 0 for every particle"));
    EXPECT_THAT(fault->what, HasSubstr("(scores: WiFi "));
    EXPECT_THAT(fault->what, HasSubstr(", barometer "));
    EXPECT_THAT(fault->what, HasSubstr(", beacon "));
}

TEST_F(WeightSumFault, AUsableSumReportsNothingAndClearsAnEarlierFault) {
    MyEvaluation eval;
    obs.barometer->hpa = 50;
    // Leaves every weight at 0. The positive sum further down therefore also shows that an
    // evaluation replaces the old weights instead of multiplying into them.
    eval.evaluation(ps, obs);
    ASSERT_NE(eval.weightSumFault(), nullptr);

    obs.barometer->hpa = 0.1;
    const double sum = eval.evaluation(ps, obs);
    EXPECT_GT(sum, 0);
    EXPECT_EQ(eval.weightSumFault(), nullptr);
    // An earlier fault leaves no trace in later weights.
    MyEvaluation fresh;
    Particles again = ps;
    // Compared exactly: an evaluation that has seen a fault and one that has not must agree to the
    // last bit.
    EXPECT_EQ(fresh.evaluation(again, obs), sum);
    for (size_t i = 0; i < ps.size(); ++i) EXPECT_EQ(again[i].weight, ps[i].weight) << i;
}

} // namespace
