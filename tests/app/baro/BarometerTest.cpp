/*
 * Tests the barometer from log line to particle weight. The reader turns pressure readings into a
 * change against the walk's start, after a skipped opening, and the evaluation scores a particle's
 * own change against the observed one with a Gaussian. Malformed payloads and NaN must end in an
 * exception whose text names the cause.
 */
#include "app/baro/BarometerEvaluation.h"
#include "app/baro/BarometerSensorReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

using ::testing::HasSubstr;

namespace {

// Only time and payload vary; the fixed file and line come back in the reader's error as
// "walk/log.txt:7".
SensorEntry baroLine(const uint64_t ts, const std::string& hPa) {
    SensorEntry se;
    se.ts = ts;
    se.idx = 5;
    se.data = hPa;
    se.file = "walk/log.txt";
    se.line = 7;
    return se;
}

TEST(BarometerReader, FirstThreeSecondsAreSkipped) {
    BarometerSensorReader r;
    // The skip counts from the first line's time, here 50000, not from zero: 2999 ms later is
    // still skipped, 3000 ms is read.
    for (const uint64_t dt : {0, 1000, 2999})
        EXPECT_EQ(r.readBarometer(baroLine(50000 + dt, "1000.0")), nullptr);
    const std::unique_ptr<BarometerObservation> first = r.readBarometer(baroLine(53000, "1000.0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->hpa, 0.0);
    // skipped readings are not part of the reference
    EXPECT_EQ(r.avgStart.getNumUsed(), 1);
}

// Zero must count as a real first time. If it were taken for "not started", the skip would begin
// at 2000 and the reading at 3000 would be dropped.
TEST(BarometerReader, ALogStartingAtZeroSkipsFromItsFirstLine) {
    BarometerSensorReader r;
    EXPECT_EQ(r.readBarometer(baroLine(0, "990")), nullptr);
    EXPECT_EQ(r.readBarometer(baroLine(2000, "990")), nullptr);
    EXPECT_NE(r.readBarometer(baroLine(3000, "990")), nullptr);
}

TEST(BarometerReader, ChangeIsTheMedianOfTheLastTenAgainstTheFirstTen) {
    BarometerSensorReader r;
    // This reading only opens the skipped three seconds, so the first one that counts is at 3000.
    r.readBarometer(baroLine(0, "1000"));
    uint64_t ts = 3000;
    // Dereferences the result unchecked, so it may be called only once the skip is over.
    auto next = [&](const char* hPa) {
        const std::unique_ptr<BarometerObservation> o = r.readBarometer(baroLine(ts, hPa));
        ts += 100;
        return o->hpa;
    };
    for (int i = 0; i < 10; ++i) EXPECT_EQ(next("1000"), 0.0) << i;
    // lower readings: the window's median moves once five of ten are lower
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(next("999.5"), 0.0) << i;
    // Five readings of 1000 and five of 999.5: the median is the mean of the middle two, 999.75,
    // which is 0.25 below the reference of 1000.
    EXPECT_DOUBLE_EQ(next("999.5"), -0.25);
    for (int i = 6; i <= 12; ++i) EXPECT_DOUBLE_EQ(next("999.5"), -0.5) << i;
    // higher readings give a positive change
    for (int i = 0; i < 6; ++i) next("1001");
    // The window now holds three readings of 999.5 and seven of 1001, so its median is 1001. The
    // reference is still the 1000 of the first ten.
    EXPECT_DOUBLE_EQ(next("1001"), 1.0);
}

TEST(BarometerReader, PayloadMustStartWithANumber) {
    BarometerSensorReader r;
    EXPECT_FLOAT_EQ(BarometerSensorReader::parsePressure(baroLine(0, "1013.25hPa")), 1013.25f);
    // Each payload is the reader's first or an equally early line at time 0, so a bad one is
    // refused even inside the skipped seconds. "1e999" is well formed but too large for a float.
    for (const std::string bad : {"", "hPa1013", "nan", "-", ".e5", "1e999"}) {
        try {
            r.readBarometer(baroLine(0, bad));
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const SensorFileError& e) {
            EXPECT_THAT(e.what(), HasSubstr("walk/log.txt:7: barometer payload")) << bad;
            EXPECT_THAT(e.what(), HasSubstr("decimal number")) << bad;
        }
    }
}

class BarometerModel : public ::testing::Test {
protected:
    BarometerEvaluation eval{0.1f};

    // Gives an empty string when nothing is thrown, which then fails the caller's substring check.
    // It builds its own evaluation so that sigma can be NaN too.
    static std::string errorOf(const MyState& s, const BarometerObservation& o,
                               const float sigma_hPa = 0.1f) {
        try {
            BarometerEvaluation(sigma_hPa).getProbability(s, &o);
        } catch (const Exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(BarometerModel, GaussianDensityOfTheObservedChange) {
    MyState s;
    s.hPa = -0.3;
    const BarometerObservation o(-0.3);
    // The sigma is widened from 0.1f, as that differs from the double 0.1 by more than
    // EXPECT_DOUBLE_EQ allows.
    const double peak = 1.0 / (std::sqrt(2.0 * std::numbers::pi) * static_cast<double>(0.1f));
    EXPECT_DOUBLE_EQ(eval.getProbability(s, &o), peak);
    EXPECT_NEAR(peak, 3.99, 0.01);
    // One sigma away from the observed -0.3, so the density falls by exp(-0.5), from about 3.99 to
    // 2.42.
    s.hPa = -0.2;
    EXPECT_NEAR(eval.getProbability(s, &o), peak * std::exp(-0.5), 1e-6);
}

TEST_F(BarometerModel, NaNStopsTheRunNamingTheCondition) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MyState s;
    s.hPa = nan;
    // The expected text is the failed condition itself: NaN is the one value unequal to itself. It
    // is brought in through the state, the observation and the sigma in turn.
    EXPECT_THAT(errorOf(s, BarometerObservation(0)),
                HasSubstr("barometerProbability == barometerProbability"));
    s.hPa = 0;
    EXPECT_THAT(errorOf(s, BarometerObservation(nan)),
                HasSubstr("barometerProbability == barometerProbability"));
    EXPECT_THAT(errorOf(s, BarometerObservation(0), std::numeric_limits<float>::quiet_NaN()),
                HasSubstr("barometerProbability == barometerProbability"));
}

// The sigma is the evaluation's own: the defined one unless constructed
// with another, and two evaluations do not share it.
TEST(BarometerSigma, IsSetAtConstruction) {
    MyState s;
    const BarometerObservation o(0);
    const BarometerEvaluation defined;
    const BarometerEvaluation wide(0.4f);
    EXPECT_EQ(defined.barometerSigma, 0.1f);
    EXPECT_EQ(wide.barometerSigma, 0.4f);
    const double root = std::sqrt(2.0 * std::numbers::pi);
    // With no difference between state and observation the density is the peak, which depends on
    // sigma alone: about 3.99 for 0.1 and 1.00 for 0.4.
    EXPECT_DOUBLE_EQ(defined.getProbability(s, &o), 1.0 / (root * static_cast<double>(0.1f)));
    EXPECT_DOUBLE_EQ(wide.getProbability(s, &o), 1.0 / (root * static_cast<double>(0.4f)));
}

} // namespace
