// The fingerprint model on a small world of four fingerprints: the signal
// distance against its definition, the matches of a scan, where a position
// scores high and low, and the cases that carry no evidence.

#include "app/radio/fingerprints/FingerprintEvaluation.h"
#include "tests/support/HandMadeScans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const std::string A = "20:23:00:00:00:01", B = "20:23:00:00:00:02", C = "20:23:00:00:00:03";

using handmade::at;
using handmade::scan;

// Four places: by A, by B, between them, and above A one storey up.
struct World {
    std::vector<Fingerprint> fps = {
        at(0, 0, 0, scan(0, {{A, -40}, {B, -80}})),
        at(3000, 0, 0, scan(0, {{A, -80}, {B, -40}})),
        at(1500, 0, 0, scan(0, {{A, -60}, {B, -60}})),
        at(0, 0, 380, scan(0, {{A, -41}, {B, -79}, {C, -70}})),
    };
    FingerprintEvaluation eval;
    World() { eval.setFingerprints(fps); }
};

TEST(FingerprintEvaluation, SignalDistanceIsTheRmsDifferenceOverEitherScansAccessPoints) {
    const auto d = [](const WiFiObservation& a, const WiFiObservation& b) {
        return FingerprintEvaluation::signalDistance_dB(readingsOf(a), readingsOf(b), -100);
    };
    EXPECT_EQ(d(scan(0, {{A, -50}, {B, -60}}), scan(0, {{B, -60}, {A, -50}})), 0.0);
    // A in both (4 dB), B only in the first (-60 against -100), C only in the second (-90 against -100)
    EXPECT_DOUBLE_EQ(d(scan(0, {{A, -50}, {B, -60}}), scan(0, {{A, -54}, {C, -90}})),
                     std::sqrt((16.0 + 1600.0 + 100.0) / 3.0));
    // a reading below the missing level counts as missing
    EXPECT_EQ(d(scan(0, {{A, -120}}), scan(0, {})), 0.0);
    // an access point listed twice keeps its strongest reading
    EXPECT_EQ(d(scan(0, {{A, -70}, {A, -50}}), scan(0, {{A, -50}})), 0.0);
    EXPECT_TRUE(std::isinf(d(scan(0, {}), scan(0, {}))));
}

TEST(FingerprintEvaluation, AScanScoresHighestWhereItsLookalikesWereTaken) {
    World w;
    w.eval.model.neighbours = 1;
    w.eval.model.sigma_m = 3;
    w.eval.model.sigmaPerS_m = 0;
    w.eval.model.floor = 0.05;
    w.eval.nextObservation(scan(10000, {{A, -79}, {B, -41}}));
    ASSERT_EQ(w.eval.matches().size(), 1u);
    EXPECT_EQ(w.eval.matches()[0].index, 1u);
    const double atB = w.eval.getProbability(Point3(3000, 0, 0), 10000);
    const double near = w.eval.getProbability(Point3(3000, 300, 0), 10000);
    const double atA = w.eval.getProbability(Point3(0, 0, 0), 10000);
    EXPECT_DOUBLE_EQ(atB, 1.0);
    // 3 m off is one sigma
    EXPECT_NEAR(near, 0.05 + 0.95 * std::exp(-0.5), 1e-12);
    EXPECT_NEAR(atA, 0.05, 1e-12);
    // one storey above the match it scores as far away
    EXPECT_NEAR(w.eval.getProbability(Point3(3000, 0, 380), 10000), 0.05, 1e-3);
}

TEST(FingerprintEvaluation, MatchesAreTheNearestInSignalWeightedByDistanceAndTheSpreadGrowsWithAge) {
    World w;
    w.eval.model.neighbours = 2;
    w.eval.model.maxDistance_dB = 20;
    w.eval.model.sigmaPerS_m = 1;
    w.eval.model.exponent = 2;
    w.eval.nextObservation(scan(10000, {{A, -42}, {B, -78}}));
    const std::vector<FingerprintEvaluation::Match> m = w.eval.matches();
    ASSERT_EQ(m.size(), 2u);
    // the fingerprint by A (2 dB off) before the one above it (C missing: sqrt((1 + 1 + 900) / 3) dB)
    EXPECT_EQ(m[0].index, 0u);
    EXPECT_EQ(m[1].index, 3u);
    EXPECT_DOUBLE_EQ(m[0].distance_dB, 2.0);
    EXPECT_DOUBLE_EQ(m[1].distance_dB, std::sqrt(902.0 / 3.0));
    EXPECT_NEAR(m[0].weight / m[1].weight, (1 + m[1].distance_dB) / 3.0, 1e-12);
    EXPECT_NEAR(m[0].weight + m[1].weight, 1.0, 1e-12);
    // 6 m off: two sigmas of a fresh scan, one sigma of a scan 3 s old
    const Point3 off(0, 600, 0);
    const double fresh = w.eval.getProbability(off, 10000), old = w.eval.getProbability(off, 13000);
    EXPECT_LT(fresh, old);
    const double near = m[0].weight * std::exp(-0.5) + m[1].weight * std::exp(-0.5 - 3.8 * 3.8 / 2);
    EXPECT_NEAR(old, std::pow(0.05 + 0.95 * near, 2), 1e-9);
}

TEST(FingerprintEvaluation, ScansNoFingerprintMatchesCarryNoEvidence) {
    World w;
    EXPECT_EQ(w.eval.getProbability(Point3(0, 0, 0), 0), 1.0);
    w.eval.nextObservation(scan(1000, {{A, -40}, {B, -80}}));
    ASSERT_FALSE(w.eval.matches().empty());
    // an empty scan keeps the last one's matches
    w.eval.nextObservation(scan(2000, {}));
    EXPECT_FALSE(w.eval.matches().empty());
    // access points none of the fingerprints heard: far above 12 dB from all
    w.eval.nextObservation(scan(3000, {{"20:23:00:00:00:99", -45}}));
    EXPECT_TRUE(w.eval.matches().empty());
    for (const Point3& p : {Point3(0, 0, 0), Point3(3000, 0, 0), Point3(99999, 5, 380)})
        EXPECT_EQ(w.eval.getProbability(p, 3000), 1.0);
}

} // namespace
