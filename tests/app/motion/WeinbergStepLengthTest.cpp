// The Weinberg step length on hand-made magnitude traces: the window of a
// step reaches back to the previous step and no further than 1.5 s, samples
// after the step's time belong to the next one, and the payload of an
// accelerometer record is read or refused with its line.

#include "app/motion/WeinbergStepLength.h"

#include "app/reader/SensorFileError.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

SensorEntry accelerometer(const std::string& payload, const uint64_t line = 7) {
    SensorEntry se;
    se.ts = 1000;
    se.idx = WeinbergStepLength::SENSOR_TYPE;
    se.data = payload;
    se.file = "log.csv";
    se.line = line;
    return se;
}

TEST(WeinbergStepLength, isKTimesTheFourthRootOfTheRange) {
    const WeinbergStepLength w(0.5);
    EXPECT_DOUBLE_EQ(w.length(16.0), 1.0);
    EXPECT_DOUBLE_EQ(w.length(81.0), 1.5);
    EXPECT_DOUBLE_EQ(w.length(0.0), 0.0);
    EXPECT_DOUBLE_EQ(WeinbergStepLength(0.45).length(5.0625), 0.45 * 1.5);
}

TEST(WeinbergStepLength, takesTheRangeBetweenThePreviousStepAndThisOne) {
    WeinbergStepLength w(0.5);
    EXPECT_FALSE(w.any());
    // first step: no previous one, all of the last 1.5 s: 18 - 2
    w.add(0, 10);
    w.add(100, 2);
    w.add(200, 18);
    // logged after the step: the next step's
    w.add(250, 18.5);
    EXPECT_TRUE(w.any());
    EXPECT_EQ(w.step(200), std::optional<double>(1.0));

    // from the previous step's peak on: 18.5 - 17.5
    w.add(400, 17.5);
    w.add(600, 18);
    EXPECT_EQ(w.step(600), std::optional<double>(0.5 * std::sqrt(std::sqrt(1.0))));

    // after a stand: no more than 1.5 s back, so not the 0 at 1000 ms: 86 - 5
    w.add(1000, 0);
    w.add(2000, 5);
    w.add(3500, 86);
    EXPECT_EQ(w.step(3500), std::optional<double>(1.5));

    // one sample in the window tells no range
    EXPECT_EQ(w.step(3600), std::nullopt);
    EXPECT_EQ(WeinbergStepLength(0.5).step(100), std::nullopt);
}

TEST(WeinbergStepLength, readsTheMagnitudeOfARecordAndRefusesAMalformedOne) {
    EXPECT_DOUBLE_EQ(WeinbergStepLength::magnitude(accelerometer("3;4;0;")), 5.0);
    EXPECT_DOUBLE_EQ(WeinbergStepLength::magnitude(accelerometer("-2;1.5;-6;")), 6.5);

    for (const std::string bad : {"3;4;", "3;4;0", "3;x;0;", "3;4;0.5e;", "", "3;;0;"}) {
        EXPECT_THROW(WeinbergStepLength::magnitude(accelerometer(bad, 12)), SensorFileError) << bad;
        const std::string msg = thrown([&] { WeinbergStepLength::magnitude(accelerometer(bad, 12)); });
        EXPECT_NE(msg.find("log.csv:12"), std::string::npos) << bad << ": " << msg;
        EXPECT_NE(msg.find("accelerometer payload"), std::string::npos) << bad << ": " << msg;
    }
}

} // namespace
