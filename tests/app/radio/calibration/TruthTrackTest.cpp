// truth.csv: positions interpolated in time, nothing outside the track, and
// every malformed file named with its line and what was expected.

#include "app/radio/calibration/TruthTrack.h"

#include "tests/support/TempSvg.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that a track read from truth.csv gives a position for a time between its first and last
// row, both included, and none for other times. The refusal tests then write one broken text per
// case to a temporary file and match path, line and expectation in the message. Paths that cannot
// be read as a file must raise SensorFileError.
TEST(TruthTrack, InterpolatesLinearlyBetweenRowsAndKnowsNothingOutside) {
    // Carriage returns and an empty line are mixed in and must not add or spoil a row: three rows
    // remain.
    const TempSvg f("time_ms,x_cm,y_cm,z_cm\r\n1000,0,0,0\r\n\r\n2000,100,-50,380\r\n4000,100,150,380.5\r\n");
    const TruthTrack t = TruthTrack::read(f.getPath());
    ASSERT_EQ(t.rows.size(), 3u);
    // 1500 is halfway from 1000 to 2000, which gives half of 100, -50 and 380.
    const auto mid = t.at(1500);
    ASSERT_TRUE(mid);
    EXPECT_FLOAT_EQ(mid->x, 50);
    EXPECT_FLOAT_EQ(mid->y, -25);
    EXPECT_FLOAT_EQ(mid->z, 190);
    // 2500 lies a quarter of the way from 2000 to 4000: y = -50 + 0.25 * 200 = 0.
    const auto quarter = t.at(2500);
    ASSERT_TRUE(quarter);
    EXPECT_FLOAT_EQ(quarter->y, 0);
    EXPECT_FLOAT_EQ(t.at(1000)->x, 0);
    EXPECT_FLOAT_EQ(t.at(4000)->z, 380.5);
    EXPECT_FALSE(t.at(999));
    EXPECT_FALSE(t.at(4001));
}

TEST(TruthTrack, MalformedFilesNameTheLineAndWhatWasExpected) {
    struct Case {
        std::string text, where, expected;
    };
    const Case cases[] = {
        {"", ":1:", "expected the header line \"time_ms,x_cm,y_cm,z_cm\""},
        {"time,x,y,z\n1,2,3,4\n", ":1:", "expected the header line"},
        {"time_ms,x_cm,y_cm,z_cm\n", "", "no position row after the header"},
        {"time_ms,x_cm,y_cm,z_cm\n10,1,2,3\n20,1,2\n", ":3:", "expected 4 comma-separated fields"},
        {"time_ms,x_cm,y_cm,z_cm\n10,1,2,3,4\n", ":2:", "expected 4 comma-separated fields"},
        {"time_ms,x_cm,y_cm,z_cm\n-10,1,2,3\n", ":2:", "expected time_ms as a whole number of milliseconds"},
        {"time_ms,x_cm,y_cm,z_cm\n10,1,north,3\n",
         ":2:", "expected y_cm as a decimal number, found \"north\""},
        {"time_ms,x_cm,y_cm,z_cm\n10,1,2,\n", ":2:", "expected z_cm as a decimal number"},
        {"time_ms,x_cm,y_cm,z_cm\n10,1,2,3\n\n10,1,2,3\n",
         ":4:", "expected a time later than the previous row's 10 ms"},
    };
    for (const Case& c : cases) {
        const TempSvg f(c.text);
        const std::string msg = thrown([&] { TruthTrack::read(f.getPath()); });
        EXPECT_EQ(msg.rfind(f.getPath() + c.where, 0), 0u) << c.text << ": " << msg;
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    }
}

TEST(TruthTrack, AFolderOrAMissingFileIsRefusedByName) {
    EXPECT_THROW(TruthTrack::read("/tmp"), SensorFileError);
    EXPECT_THROW(TruthTrack::read("/tmp/orvel-no-such-truth.csv"), SensorFileError);
}

} // namespace
