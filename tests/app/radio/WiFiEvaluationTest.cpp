/*
 * Checks the WiFi score of a state against hand-computed values and a plain reference
 * implementation. Scoring takes two steps: nextObservation stores the surveyed part of a scan and
 * its strongest entry, then getProbability scores states against that stored scan. The observation
 * passed to the second step supplies the time from which the scan's age is counted. Because the
 * evaluator keeps its scan between calls, the order of calls matters in these tests.
 */
#include "app/radio/Settings.h"
#include "app/radio/WiFiEvaluation.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// surveyed access points: row 1 on storey 3 at (290, 1300, 1060), row 6 on storey 2
const std::string AP1 = "00:04:96:6b:64:99";
const std::string AP6 = "00:04:96:6c:3a:a9";
const std::string UNKNOWN = "11:22:33:44:55:66";

// The normal density at its mean for a spread of 8 dB, the value of one fresh entry that matches
// exactly.
const double PEAK = 1.0 / (8.0 * std::sqrt(2.0 * std::numbers::pi));

MyState at(const float x, const float y, const float z) {
    MyState s;
    s.pCur = Point3(x, y, z);
    return s;
}

WiFiObservation scan(const std::vector<WiFiObservationEntry>& entries) {
    WiFiObservation o;
    o.entries = entries;
    return o;
}

// The scan inside stays empty on purpose: the model scores the one given to nextObservation and
// needs just the time from here.
MyObservation observedAt(const uint64_t ts) {
    MyObservation o;
    o.latestSensorDataTS = ts;
    return o;
}

// The score straight from its definition: every entry looked up in the survey on every call.
double referenceScore(const Settings& settings, const WiFiObservation& obs, const MyState& state,
                      const uint64_t latestTS) {
    // With no entries there is no evidence, and 1 leaves a product of scores unchanged.
    if (obs.entries.empty()) return 1.0;
    double prob = 0.0;
    const float waf = 8.0f;
    for (const WiFiObservationEntry& entry : obs.entries) {
        // The result is dereferenced without a check, so callers must pass a scan already filtered
        // to surveyed access points.
        const PositionedWifiAP* ap = settings.getAP(MACAddress(entry.mac));
        // This distance is kept in float, and switching it to double could change the last bits
        // and break the exact comparison below.
        const float distToAP_m = state.pCur.getDistance(*ap) / 100;
        const float floorDiff = static_cast<float>(
            std::abs(Helper::getFloorNrFloat(ap->z) - Helper::getFloorNrFloat(state.pCur.z)));
        const double mdlRSSI = WiFiEvaluation::distanceToRssi(ap->tx, distToAP_m, ap->pl) - (waf * floorDiff);
        // The spread grows by 3.5 dB per second of age, from 8 dB for a fresh scan.
        const double sigma = 8.0 + 3.5 * ((latestTS - entry.ts) / 1000.0);
        prob += std::log(Orvel::NormalDistribution::getProbability(mdlRSSI, sigma, entry.rssi));
    }
    // The summed logs are turned back into a product first and the tenth root is taken afterwards;
    // the order affects rounding and underflow.
    return std::pow(std::exp(prob), 0.1);
}

class WiFiModel : public ::testing::Test {
protected:
    WiFiEvaluation eval;
};

TEST(WiFiPathLoss, ReferencePowerWithinOneMetreThenLogDistance) {
    EXPECT_DOUBLE_EQ(WiFiEvaluation::distanceToRssi(-46, 0.5, 2.7), -46);
    EXPECT_DOUBLE_EQ(WiFiEvaluation::distanceToRssi(-46, 1.0, 2.7), -46);
    // The loss is 10 * 2.7 = 27 dB for each factor of ten in distance, so -73 at 10 m and -100 at
    // 100 m.
    EXPECT_NEAR(WiFiEvaluation::distanceToRssi(-46, 10, 2.7), -73, 1e-12);
    EXPECT_NEAR(WiFiEvaluation::distanceToRssi(-46, 100, 2.7), -100, 1e-12);
}

TEST_F(WiFiModel, ExactMatchOnTheSameStoreyScoresThePeakDensity) {
    eval.nextObservation(scan({{5000, AP1, 2437, -73}}));
    // 10 m from the access point, same storey, scan as new as the newest line
    EXPECT_NEAR(eval.getProbability(at(1290, 1300, 1060), observedAt(5000)), std::pow(PEAK, 0.1), 1e-12);
}

TEST_F(WiFiModel, SigmaWidensWithTheScanAge) {
    eval.nextObservation(scan({{5000, AP1, 2437, -73}}));
    const double sigma15 = 1.0 / (15.0 * std::sqrt(2.0 * std::numbers::pi));
    // The scan is 2 s old, so the spread is 8 + 3.5 * 2 = 15 dB.
    EXPECT_NEAR(eval.getProbability(at(1290, 1300, 1060), observedAt(7000)), std::pow(sigma15, 0.1), 1e-12);
}

TEST_F(WiFiModel, EachStoreyBetweenCostsEightDecibels) {
    // the same 7 m to the access point (storey 3), once on storey 3, once on storey 1
    const MyState sameStorey = at(990, 1300, 1060);
    // Going from z 1060 to z 360 is 700 cm and two storeys, so the expected strength falls by 16
    // dB.
    const MyState twoBelow = at(290, 1300, 360);
    for (const int rssi : {-60, -70, -80}) {
        // Each evaluator holds a single scan, so two of them are used to compare two scans side by
        // side.
        WiFiEvaluation same;
        same.nextObservation(scan({{0, AP1, 2437, rssi}}));
        WiFiEvaluation below;
        below.nextObservation(scan({{0, AP1, 2437, rssi - 16}}));
        EXPECT_NEAR(same.getProbability(sameStorey, observedAt(0)),
                    below.getProbability(twoBelow, observedAt(0)), 1e-9)
            << rssi;
    }
}

TEST_F(WiFiModel, StrongestIsTheEarliestOfEqualMaxima) {
    // The second and third entries tie at -60, and the earlier one must win; a later equal value
    // does not replace it.
    const WiFiObservation o = scan(
        {{1, AP6, 2412, -80}, {1, AP1, 2437, -60}, {1, "00:04:96:6b:70:c9", 2462, -60}, {1, AP6, 1, -61}});
    const WiFiObservationEntry s = eval.getStrongest(&o);
    EXPECT_EQ(s.mac, AP1);
    EXPECT_EQ(s.rssi, -60);
    eval.nextObservation(o);
    EXPECT_EQ(eval.strongest.mac, AP1);
}

TEST_F(WiFiModel, OnlySurveyedAccessPointsAreKeptInOrder) {
    // The unknown access point is the loudest at -50, so this also shows that the strongest entry
    // is picked after filtering.
    eval.nextObservation(scan({{1, UNKNOWN, 2412, -50}, {1, AP6, 2412, -70}, {1, AP1, 2437, -60}}));
    ASSERT_EQ(eval.obs.entries.size(), 2u);
    EXPECT_EQ(eval.obs.entries[0].mac, AP6);
    EXPECT_EQ(eval.obs.entries[1].mac, AP1);
    EXPECT_EQ(eval.strongest.mac, AP1);
}

TEST_F(WiFiModel, EmptyScanKeepsTheLastOneAndUnknownScanEmptiesIt) {
    const MyState s = at(1290, 1300, 1060);
    eval.nextObservation(scan({{5000, AP1, 2437, -73}}));
    const double before = eval.getProbability(s, observedAt(5000));
    EXPECT_NE(before, 1.0);

    // A scan without entries is ignored, so the previous one still scores.
    eval.nextObservation(WiFiObservation());
    ASSERT_EQ(eval.obs.entries.size(), 1u);
    EXPECT_EQ(eval.getProbability(s, observedAt(5000)), before);

    // This scan has an entry, so it does replace the stored one, but nothing survives the filter.
    // From then on every state scores a neutral 1.
    eval.nextObservation(scan({{6000, UNKNOWN, 2412, -50}}));
    EXPECT_TRUE(eval.obs.entries.empty());
    EXPECT_TRUE(eval.strongest.mac.empty());
    for (const MyState& any : {s, at(0, 0, 0), at(5000, 3000, 720)})
        EXPECT_EQ(eval.getProbability(any, observedAt(6000)), 1.0);
}

// The 40 entries claim +60 dBm at over 300 m, more than 180 dB above the expected strength. That
// is over 22 spreads each, so the log sum falls below -9000, while exp already gives 0 near -745.
TEST_F(WiFiModel, AnImpossibleScanScoresZero) {
    std::vector<WiFiObservationEntry> entries;
    for (const std::string& mac :
         {AP1, AP6, std::string("00:04:96:6b:70:c9"), std::string("00:04:96:6b:82:79")})
        for (int i = 0; i < 10; ++i) entries.emplace_back(0, mac, 2437, 60);
    eval.nextObservation(scan(entries));
    // the log sum lies far below the range of a double: exp comes first and gives 0
    EXPECT_EQ(eval.getProbability(at(30000, 30000, 0), observedAt(0)), 0.0);
}

TEST_F(WiFiModel, MatchesTheDefinitionForManyStatesAndScans) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> x(-500, 8000), y(-500, 5500), z(0, 1200);
    std::uniform_int_distribution<int> rssi(-95, -40), age(0, 4000);

    const std::vector<std::string> macs = {
        AP1,    AP6, "00:04:96:6b:db:69", "00:04:96:6c:cf:19", "00:04:96:6C:6E:F9", "00:04:96:6b:45:59",
        UNKNOWN};

    for (int round = 0; round < 5; ++round) {
        const uint64_t scanTS = 10000 + 1000 * round;
        std::vector<WiFiObservationEntry> entries;
        for (const std::string& mac : macs)
            if (gen() % 3 != 0) entries.emplace_back(scanTS, mac, 2437, rssi(gen));
        const WiFiObservation o = scan(entries);
        eval.nextObservation(o);
        // The reference needs the filtered scan, because it cannot handle the unknown address in
        // the list.
        const WiFiObservation known = eval.filter(o);
        for (int i = 0; i < 200; ++i) {
            const MyState s = at(x(gen), y(gen), z(gen));
            // The age is added to the scan time, so it is never negative and the spread runs from
            // 8 to 22 dB.
            const uint64_t latest = scanTS + age(gen);
            EXPECT_EQ(eval.getProbability(s, observedAt(latest)),
                      referenceScore(eval.settings, known, s, latest));
        }
    }
}

} // namespace
