// The azimuth a walk starts with, looked up ahead of the replay.

#include "app/radio/OrientationSensorReader.h"
#include "app/reader/SensorFileError.h"
#include "tests/app/eval/EvalTestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FirstAzimuth : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(FirstAzimuth, IsTheFirstOrientationRecordsAndTheReaderStartsOverAfterwards) {
    SensorReader sr(dir.write("log.csv", "1000;5;1000.5\n"
                                         "1010;8;00:04:96:6b:64:99;2437;-67;\n"
                                         "1020;6;200.5;-30;2;\n"
                                         "1030;6;10;-30;2;\n"));
    // Wherever the reader stands, the search starts at the first record.
    sr.getNext();
    sr.getNext();
    // This third read passes the record at 1020, so a search from here would find 10 instead of
    // 200.5.
    sr.getNext();
    ASSERT_EQ(OrientationSensorReader::firstAzimuth(sr), 200.5f);
    ASSERT_TRUE(sr.hasNext());
    const SensorEntry first = sr.getNext();
    EXPECT_EQ(first.line, 1u);
    EXPECT_EQ(first.ts, 1000u);
}

TEST_F(FirstAzimuth, ALogWithoutOrientationRecordsHasNone) {
    SensorReader sr(dir.write("log.csv", "1000;5;1000.5\n1010;5;1000.4\n"));
    // A missing azimuth is an empty result, distinct from an azimuth of 0.
    EXPECT_FALSE(OrientationSensorReader::firstAzimuth(sr).has_value());
    ASSERT_TRUE(sr.hasNext());
    EXPECT_EQ(sr.getNext().line, 1u);
}

TEST_F(FirstAzimuth, AMalformedRecordOnTheWayIsReportedAndTheReaderStillStartsOver) {
    SensorReader sr(dir.write("log.csv", "1000;5;1000.5\n1010;6;north;-30;2;\n1020;6;20;0;0;\n"));
    try {
        OrientationSensorReader::firstAzimuth(sr);
        FAIL() << "the malformed orientation record was accepted";
    } catch (const SensorFileError& e) {
        // The message has to name the file and the line of the bad record.
        EXPECT_NE(std::string(e.what()).find("log.csv:2:"), std::string::npos) << e.what();
    }
    // The reader goes back to the first record even when the search ends in an exception.
    ASSERT_TRUE(sr.hasNext());
    EXPECT_EQ(sr.getNext().line, 1u);
}

} // namespace
