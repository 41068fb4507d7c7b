// The simulated phone's radio world: which senders exist, and how distance,
// walls, ceilings and shadowing shape the mean received strength.

#include "tools/sim/RadioWorld.h"
#include "app/observation/MACAddress.h"
#include "app/radio/Settings.h"
#include "tests/support/BundledSite.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/SmoothRandomField.h"
#include "tools/sim/StoreyWalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

using sim::RadioWorld;
using sim::SimConfig;
using sim::SimRandom;
using sim::StoreyWalls;
using sim::Transmitter;

// Four empty storeys at the building's heights; storey 0 has one wall along x = 500.
StoreyWalls walls() {
    // Lengths are in centimetres. The wall runs from y = -1000 to 1000, so a path along the x axis
    // meets it at 500, while a path that stays at x = 0 never does. The strength test uses both.
    return StoreyWalls({{0, {Line2(500, -1000, 500, 1000)}}, {380, {}}, {720, {}}, {1060, {}}});
}

SimConfig noShadowing() {
    SimConfig c;
    // Without the random shadowing the mean strength can be compared with a formula of distance,
    // walls and ceilings.
    c.wifiShadowing_dB = 0;
    return c;
}

RadioWorld world(const SimConfig& cfg = noShadowing(), const uint64_t seed = 5) {
    // Static, so that one survey serves every call and outlives the worlds built from it.
    static const Settings survey;
    return RadioWorld(walls(), survey, 8000, 5000, cfg, SimRandom::stream(seed, "radio"));
}

// A sender of the world placed at p, with its radio parameters kept.
Transmitter at(const Transmitter& t, const Point3& p) {
    // Works on a copy: the sender in the world's list stays where it is, and power, exponent and
    // storey loss remain known for the expected values.
    Transmitter res = t;
    res.pos = p;
    return res;
}

// A height belongs to the nearest storey, with the border between the first two at 190, halfway
// from 0 to 380. The level is the fractional form: 890 lies 170 of 340 above storey 2 and gives
// 2.5. Heights below the lowest or above the highest storey are held at 0 and 3.
TEST(StoreyWalls, StoreysLevelsAndCrossedWalls) {
    const StoreyWalls w = walls();
    EXPECT_EQ(w.storeyAt(0), 0u);
    EXPECT_EQ(w.storeyAt(189), 0u);
    EXPECT_EQ(w.storeyAt(191), 1u);
    EXPECT_EQ(w.storeyAt(2000), 3u);
    EXPECT_DOUBLE_EQ(w.levelAt(190), 0.5);
    EXPECT_DOUBLE_EQ(w.levelAt(890), 2.5);
    EXPECT_DOUBLE_EQ(w.levelAt(-50), 0.0);
    EXPECT_DOUBLE_EQ(w.levelAt(5000), 3.0);

    EXPECT_EQ(w.wallsCrossed(Point3(0, 0, 0), Point3(1000, 0, 0)), 1.0);
    EXPECT_EQ(w.wallsCrossed(Point3(0, 0, 0), Point3(400, 0, 0)), 0.0);
    // from storey 0 to storey 1 the wall counts half: storey 1 has none
    EXPECT_EQ(w.wallsCrossed(Point3(0, 0, 0), Point3(1000, 0, 380)), 0.5);
}

TEST(RadioWorld, HoldsEverySurveyedSenderUnderItsAddressAndAFewUnknownOnes) {
    const Settings survey;
    const RadioWorld w = world();
    // Collects the addresses so that a duplicate shows up as a set smaller than the list.
    std::set<std::string> macs;
    int surveyed = 0;
    for (const Transmitter& t : w.aps) {
        macs.insert(t.mac);
        const PositionedWifiAP* ap = survey.getAP(MACAddress(t.mac));
        // The flag and the survey must agree both ways: a surveyed sender is found under its
        // address, and an unknown one must not happen to have a surveyed address.
        EXPECT_EQ(ap != nullptr, t.surveyed) << t.mac;
        if (ap == nullptr) continue;
        ++surveyed;
        EXPECT_EQ(t.pos, Point3(ap->x, ap->y, ap->z)) << t.mac;
        // The position is exactly the surveyed one, but the power may be up to 12 dB off.
        EXPECT_NEAR(t.tx_dBm, ap->tx, 12.0);
        EXPECT_GE(t.exponent, 2.5);
        EXPECT_LE(t.exponent, 3.2);
        EXPECT_GE(t.storeyLoss_dB, 10.0);
        EXPECT_LE(t.storeyLoss_dB, 15.0);
        EXPECT_EQ(std::to_string(t.freq_MHz).size(), 4u);
    }
    EXPECT_EQ(surveyed, 22);
    EXPECT_EQ(w.aps.size(), 22u + RadioWorld::FOREIGN_APS);
    EXPECT_EQ(macs.size(), w.aps.size());

    int surveyedBeacons = 0;
    for (const Transmitter& t : w.beacons) {
        EXPECT_EQ(survey.getBeacon(MACAddress(t.mac)) != nullptr, t.surveyed) << t.mac;
        surveyedBeacons += t.surveyed;
    }
    EXPECT_EQ(surveyedBeacons, 3);
    EXPECT_EQ(w.beacons.size(), 3u + RadioWorld::FOREIGN_BEACONS);
}

TEST(RadioWorld, SendersDifferFromTheSurveyAndFromSeedToSeed) {
    // Same walls and same survey, so the seed alone makes the difference. The loop compares the
    // senders of both worlds index by index.
    const RadioWorld a = world(noShadowing(), 1), b = world(noShadowing(), 2);
    int differentTx = 0;
    for (size_t i = 0; i < a.aps.size(); ++i) {
        if (!a.aps[i].surveyed) continue;
        // Counts senders more than 0.5 dB from -46 dBm. A random power may land close to that
        // value, so more than half of the 22 surveyed ones is enough, while the exponents must
        // differ for every one.
        differentTx += std::abs(a.aps[i].tx_dBm - (-46.0)) > 0.5;
        EXPECT_NE(a.aps[i].exponent, b.aps[i].exponent);
    }
    EXPECT_GT(differentTx, 11);
}

TEST(RadioWorld, StrengthFallsWithDistanceWallsAndCeilings) {
    const RadioWorld w = world();
    // At the origin the distance to a point on an axis is its coordinate, and the sender stands on
    // storey 0, where the wall is.
    const Transmitter t = at(w.aps.front(), Point3(0, 0, 0));

    // within 1 m: the reference power
    EXPECT_DOUBLE_EQ(w.meanRssi(t, Point3(60, 0, 0)), t.tx_dBm);
    // log-distance fall-off with the sender's own exponent
    EXPECT_NEAR(w.meanRssi(t, Point3(0, 400, 0)), t.tx_dBm - 10 * t.exponent * std::log10(4.0), 1e-6);
    double last = 0;
    for (int d = 100; d <= 4000; d += 300) {
        const double r = w.meanRssi(t, Point3(0, static_cast<float>(d), 0));
        // The first round, at 1 m, only sets the value that the next one is compared with.
        if (d > 100) {
            EXPECT_LT(r, last);
        }
        last = r;
    }
    // a wall between them: about the wall's loss more
    const double before = w.meanRssi(t, Point3(490, 0, 0));
    const double behind = w.meanRssi(t, Point3(510, 0, 0));
    // The 20 cm of extra distance are part of this difference: with exponents from 2.5 to 3.2 they
    // cost 0.43 to 0.56 dB, and the wall makes up the rest.
    EXPECT_NEAR(before - behind, 3.0, 0.4);
    // one and two storeys up: the sender's loss per ceiling on top of the distance
    auto freeSpace = [&](const Point3& p) {
        // Has no lower limit at 1 m, unlike meanRssi(), so it serves only for points farther away
        // than that.
        return t.tx_dBm - 10 * t.exponent * std::log10(p.getDistance(t.pos) / 100.0);
    };
    EXPECT_NEAR(w.meanRssi(t, Point3(0, 400, 380)), freeSpace(Point3(0, 400, 380)) - t.storeyLoss_dB, 1e-4);
    // The loss goes by storeys and not by height: 720 is level 2 and costs exactly two losses,
    // though it is less than twice 380. At x = 0 no wall adds to it.
    EXPECT_NEAR(w.meanRssi(t, Point3(0, 400, 720)), freeSpace(Point3(0, 400, 720)) - 2 * t.storeyLoss_dB,
                1e-4);
}

// The path crosses 29 walls, at 100 to 2900 cm. Together they must cost more than 20 dB but no
// more than MAX_WALL_LOSS_dB; the 1e-9 only allows for rounding.
TEST(RadioWorld, ManyWallsSaturate) {
    std::vector<Line2> many;
    for (int x = 100; x < 3000; x += 100)
        many.push_back(Line2(static_cast<float>(x), -100, static_cast<float>(x), 100));
    static const Settings survey;
    const RadioWorld w(StoreyWalls({{0, many}}), survey, 8000, 5000, noShadowing(), SimRandom(3));
    const Transmitter t = at(w.aps.front(), Point3(0, 0, 0));
    const double free = t.tx_dBm - 10 * t.exponent * std::log10(30.5);
    const double through = w.meanRssi(t, Point3(3050, 0, 0));
    EXPECT_LT(through, free - 20.0);
    EXPECT_GE(through, free - RadioWorld::MAX_WALL_LOSS_dB - 1e-9);
}

TEST(SmoothRandomField, HasTheRequestedSpreadAndChangesOverMetresNotCentimetres) {
    SimRandom rng(9);
    const sim::SmoothRandomField f(5.0, rng);
    double sum = 0, sq = 0, step = 0;
    int n = 0;
    // The steps of 37 and 41 cm give 217 by 122 points, 26474 samples spread over the whole area.
    for (int x = 0; x < 8000; x += 37) {
        for (int y = 0; y < 5000; y += 41) {
            const Point3 p(static_cast<float>(x), static_cast<float>(y), 0);
            const double v = f.at(p, 0);
            sum += v;
            sq += v * v;
            // Sums how much the value changes over 10 cm, the measure of smoothness checked below.
            step += std::abs(f.at(Point3(p.x + 10, p.y, 0), 0) - v);
            ++n;
        }
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 1.0);
    // Standard deviation as the root of the mean square less the squared mean; 3.75 to 6.25 passes
    // for the requested 5.
    EXPECT_NEAR(std::sqrt(sq / n - mean * mean), 5.0, 1.25);
    EXPECT_LT(step / n, 0.6);
    // Asking twice must give the same value, so a lookup may not draw new random numbers. The next
    // line wants another value when only the second argument changes.
    EXPECT_EQ(f.at(Point3(123, 456, 0), 1.0), f.at(Point3(123, 456, 0), 1.0));
    EXPECT_NE(f.at(Point3(123, 456, 0), 0.0), f.at(Point3(123, 456, 0), 1.0));

    SimRandom rng2(9);
    EXPECT_EQ(sim::SmoothRandomField(0.0, rng2).at(Point3(1, 2, 3), 0), 0.0);
}

// The samples include bytes below 0x10, such as 04 and 0b, which must keep their leading zero. The
// flag selects upper-case digits.
TEST(RadioWorld, AddressTextRoundTripsThroughTheSurveyParser) {
    for (const char* text : {"00:04:96:6b:64:99", "48:ef:8d:77:66:df", "ff:00:10:a0:0b:c1"}) {
        EXPECT_EQ(RadioWorld::macText(MACAddress(text), false), text);
    }
    EXPECT_EQ(RadioWorld::macText(MACAddress("48:ef:8d:77:66:df"), true), "48:EF:8D:77:66:DF");
}

} // namespace
