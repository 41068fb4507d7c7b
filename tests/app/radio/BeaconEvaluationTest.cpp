/*
 * Checks the beacon score of a state against hand-computed values and against a plain reference
 * implementation. A window of sightings and a state go into BeaconEvaluation, which compares each
 * measured signal strength with the one expected from distance and storey, allowing more spread
 * the older the sighting is. The logarithms are summed onto a starting value of 1, then scaled and
 * exponentiated. The last test covers how old sightings leave the window.
 */
#include "app/radio/Settings.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/building/Helper.h"
#include "app/observation/BeaconObservation.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// beacon 1 at (6984, 4526, 720) on storey 2, beacon 3 at (6946, 4536, 380) on storey 1
const std::string B1 = "48:EF:8D:77:66:DF";
const std::string B2 = "6F:5F:39:0C:51:E4";
const std::string B3 = "49:23:D8:7F:E8:D2";
// This address belongs to a surveyed access point, not a beacon, so the beacon lookup must not
// find it.
const std::string UNKNOWN = "00:04:96:6b:64:99";

MyState at(const float x, const float y, const float z) {
    MyState s;
    s.pCur = Point3(x, y, z);
    return s;
}

// Ages are counted back from latestTS, so the sightings passed in should not be later than it.
MyObservation window(const std::vector<BeaconObservationEntry>& entries, const uint64_t latestTS) {
    MyObservation o;
    o.beacons.entries = entries;
    o.latestSensorDataTS = latestTS;
    return o;
}

// The normal density at its own mean, which is what a sighting contributes when it matches the
// expected strength exactly.
double density(const double sigma) {
    return 1.0 / (sigma * std::sqrt(2.0 * std::numbers::pi));
}

// The score straight from its definition: every sighting looked up in the survey on every call.
double referenceScore(const Settings& settings, const MyObservation& o, const MyState& state) {
    // Starting at 1 instead of 0 is what gives an empty window the score 0.15 * exp(0.15).
    double prob = 1.0;
    for (const BeaconObservationEntry& entry : o.beacons.entries) {
        // The empty address has to be skipped before the lookup, because MACAddress throws unless
        // it gets 17 characters.
        if (entry.mac.empty()) continue;
        const PositionedBeacon* b = settings.getBeacon(MACAddress(entry.mac));
        if (b == nullptr) continue;
        // Positions are in centimetres, the path loss works in metres.
        const double dist_m = state.pCur.getDistance(*b) / 100.0;
        const float floorDist = static_cast<float>(
            std::abs(Helper::getFloorNrFloat(b->z) - Helper::getFloorNrFloat(state.pCur.z)));
        const double mdlRSSI = BeaconEvaluation::distanceToRssi(b->tx, dist_m, b->pl) - floorDist * 8.0;
        // The spread is 8 dB for a fresh sighting and grows by 3 dB per second, so 11 dB after
        // 1000 ms.
        const double sigma = 8.0 + 3.0 * ((o.latestSensorDataTS - entry.ts) / 1000.0);
        prob += std::log(Orvel::NormalDistribution::getProbability(mdlRSSI, sigma, entry.rssi));
    }
    return 0.15 * std::exp(0.15 * prob);
}

class BeaconModel : public ::testing::Test {
protected:
    BeaconEvaluation eval;
};

// At 10 m the loss is 10 * 1.5 * log10(10) = 15 dB, giving -96. Below 1 m the formula would exceed
// the reference power, so the distance is held at 1 m.
TEST(BeaconPathLoss, ReferencePowerWithinOneMetreThenLogDistance) {
    EXPECT_DOUBLE_EQ(BeaconEvaluation::distanceToRssi(-81, 1.0, 1.5), -81);
    EXPECT_DOUBLE_EQ(BeaconEvaluation::distanceToRssi(-81, 0.2, 1.5), -81);
    EXPECT_NEAR(BeaconEvaluation::distanceToRssi(-81, 10, 1.5), -96, 1e-12);
}

TEST_F(BeaconModel, EmptyWindowScoresTheConstant) {
    const double constant = 0.15 * std::exp(0.15);
    for (const MyState& s : {at(0, 0, 0), at(6984, 4526, 720), at(100, 100, 1060)})
        EXPECT_DOUBLE_EQ(eval.getProbability(s, window({}, 5000)), constant);
}

TEST_F(BeaconModel, ExactMatchAndAgeWidening) {
    // 10 m from beacon 1 on its storey: expected at -96 dBm
    const MyState s = at(6984 - 1000, 4526, 720);
    EXPECT_NEAR(eval.getProbability(s, window({{4000, B1, -96}}, 4000)),
                0.15 * std::exp(0.15 * (1.0 + std::log(density(8)))), 1e-12);
    // one second old: sigma 11
    EXPECT_NEAR(eval.getProbability(s, window({{4000, B1, -96}}, 5000)),
                0.15 * std::exp(0.15 * (1.0 + std::log(density(11)))), 1e-12);
}

TEST_F(BeaconModel, EachStoreyBetweenCostsEightDecibels) {
    // the same 4 m to beacon 3 (storey 1), once on storey 1, once on storey 2
    const MyState sameStorey = at(6946 + 400, 4536, 380);
    // 400 cm straight up is one storey higher, so the expected strength drops by 8 dB and a
    // reading 8 dB lower must score the same.
    const MyState above = at(6946, 4536, 780);
    for (const int rssi : {-70, -85, -100})
        EXPECT_NEAR(eval.getProbability(sameStorey, window({{0, B3, rssi}}, 0)),
                    eval.getProbability(above, window({{0, B3, rssi - 8}}, 0)), 1e-12)
            << rssi;
}

TEST_F(BeaconModel, UnsurveyedAndEmptySightingsAreSkippedRepeatedOnesCount) {
    const MyState s = at(6000, 4000, 720);
    const double one = eval.getProbability(s, window({{0, B1, -90}}, 0));
    EXPECT_DOUBLE_EQ(eval.getProbability(s, window({{0, UNKNOWN, -40}, {0, B1, -90}, {}}, 0)), one);
    const double twice = eval.getProbability(s, window({{0, B1, -90}, {0, B1, -90}}, 0));
    // With L the log density of one sighting, log(one / 0.15) is 0.15 * (1 + L) and the doubled
    // one is 0.15 * (1 + 2L). Doubling the first counts the starting 1 twice, hence the 0.15 taken
    // off.
    EXPECT_NEAR(std::log(twice / 0.15), 2 * std::log(one / 0.15) - 0.15, 1e-12);
}

TEST_F(BeaconModel, MatchesTheDefinitionWhileTheWindowChanges) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> x(5000, 9000), y(3000, 5500), z(0, 1200);
    std::uniform_int_distribution<int> rssi(-100, -60), pick(0, 4);
    const std::string macs[] = {B1, B2, B3, UNKNOWN, ""};

    MyObservation o = window({}, 0);
    for (int round = 0; round < 40; ++round) {
        // the replay's window: a sighting appended, old ones dropped; sometimes one
        // replaced in place, which keeps the size and changes an address
        o.latestSensorDataTS += 400;
        // An in-place change would expose lookups remembered by window size alone, since the size
        // stays the same.
        if (round % 5 == 4 && !o.beacons.entries.empty())
            o.beacons.entries.back().mac = macs[pick(gen)];
        else
            o.beacons.entries.emplace_back(o.latestSensorDataTS, macs[pick(gen)], rssi(gen));
        o.beacons.removeOld(o.latestSensorDataTS);
        for (int i = 0; i < 50; ++i) {
            const MyState s = at(x(gen), y(gen), z(gen));
            // Exact equality requires the reference to keep the same order of operations and the
            // same float and double steps as the model.
            EXPECT_EQ(eval.getProbability(s, o), referenceScore(eval.settings, o, s));
        }
    }
}

TEST(BeaconWindow, SightingsMoreThanThreeSecondsOldAreDropped) {
    BeaconObservation w;
    // The strengths -1 to -5 serve as labels. At time 10000 the entry from 7000 is exactly 3000 ms
    // old and stays, the one from 6999 goes. The entry from 5000 sits behind newer ones, so every
    // entry must be checked, not just the front.
    w.entries = {{6999, B1, -1}, {7000, B2, -2}, {8000, B3, -3}, {5000, B1, -4}, {10000, B2, -5}};
    w.removeOld(10000);
    ASSERT_EQ(w.entries.size(), 3u);
    EXPECT_EQ(w.entries[0].rssi, -2);
    EXPECT_EQ(w.entries[1].rssi, -3);
    EXPECT_EQ(w.entries[2].rssi, -5);

    BeaconObservation empty;
    empty.removeOld(10000);
    EXPECT_TRUE(empty.entries.empty());
}

} // namespace
