// The recorded truth, truth.csv: positions interpolated in time and the
// errors scored against them, and every malformed file refused with its
// name, the line and what was expected.

#include "app/truth/TruthFile.h"
#include "positioning/Exception.h"
#include "tests/app/eval/EvalTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The interpolation fraction comes from the two rows around the asked time, and the rows need not
// be evenly spaced. Outside the rows at() holds the nearest end, so only covers() can tell a held
// position from a recorded one.
TEST(TruthFile, InterpolatesLinearlyInTimeAndClampsAtTheEnds) {
    const TempDir dir;
    // The text mixes in CRLF line ends and a blank line between rows; both have to be read over
    // without a row being lost.
    const std::string file = dir.write("truth.csv", "time_ms,x_cm,y_cm,z_cm\r\n"
                                                    "1000,0,0,0\r\n"
                                                    "3000,400,0,0\r\n"
                                                    "\r\n"
                                                    "4000,400,300,380\r\n");
    const TruthFile t = TruthFile::read(file);
    // A recorded truth is scored at the time it is given, unshifted and as a double.
    EXPECT_EQ(t.scoredTime_ms(2500), 2500.0);
    struct Case {
        double t_ms;
        Point3 pos;
    };
    // At 1500 ms a quarter of the 2000 ms between the first two rows has passed, so x is 400 / 4 =
    // 100. At 3500 ms half of the next 1000 ms has passed, which gives (400, 150, 190). Times 0
    // and 9000 lie outside and take the first and last position.
    for (const Case& c :
         {Case{0, {0, 0, 0}}, Case{1000, {0, 0, 0}}, Case{1500, {100, 0, 0}}, Case{3000, {400, 0, 0}},
          Case{3500, {400, 150, 190}}, Case{9000, {400, 300, 380}}}) {
        EXPECT_EQ(t.at(c.t_ms), c.pos) << c.t_ms;
    }
    // what the file knows, from its first row to its last; outside, at() only holds the end
    for (const double t_ms : {1000.0, 2999.5, 4000.0}) EXPECT_TRUE(t.covers(t_ms)) << t_ms;
    // Both ends belong to the range, so a tenth of a millisecond outside is already uncovered.
    for (const double t_ms : {0.0, 999.9, 4000.1}) EXPECT_FALSE(t.covers(t_ms)) << t_ms;
}

TEST(TruthFile, ErrorsOfEstimatesAgainstItAreTheHandComputedOnes) {
    const TempDir dir;
    const TruthFile t = TruthFile::read(dir.write("truth.csv", "time_ms,x_cm,y_cm,z_cm\n"
                                                               "0,0,0,0\n"
                                                               "10000,1000,0,0\n"));
    // at 2 s the walker is at (200, 0, 0), at 7.5 s at (750, 0, 0)
    EXPECT_FLOAT_EQ((Point3(200, 300, 0) - t.at(t.scoredTime_ms(2000))).length(), 300);
    // The offset is (-400, 300, 0), a 3-4-5 triangle of length 500.
    EXPECT_FLOAT_EQ((Point3(350, 300, 0) - t.at(t.scoredTime_ms(7500))).length(), 500);
    // Only the height differs here, so the error has to count z as well.
    EXPECT_FLOAT_EQ((Point3(750, 0, 380) - t.at(t.scoredTime_ms(7500))).length(), 380);
}

struct Malformed {
    std::string text;
    // What follows the file's path in the message; it may stop early, as only the start is
    // compared.
    std::string expected;
};

class TruthFileRefuses : public ::testing::TestWithParam<Malformed> {};

TEST_P(TruthFileRefuses, NamingTheFileTheLineAndWhatWasExpected) {
    const TempDir dir;
    const std::string file = dir.write("truth.csv", GetParam().text);
    try {
        TruthFile::read(file);
        FAIL() << "nothing thrown";
    } catch (const Exception& e) {
        // rfind with position 0 matches only at the very start, so this is a "starts with" check
        // that also pins the path to the front of the message.
        EXPECT_EQ(std::string(e.what()).rfind(file + GetParam().expected, 0), 0u) << e.what();
    }
}

const std::string HEADER = "time_ms,x_cm,y_cm,z_cm\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, TruthFileRefuses,
    ::testing::Values(
        Malformed{"", ": the truth file is empty; expected the header line 'time_ms,x_cm,y_cm,z_cm'"},
        Malformed{"time,x,y,z\n1,2,3,4\n",
                  ":1: expected the header line 'time_ms,x_cm,y_cm,z_cm', found 'time,x,y,z'"},
        Malformed{HEADER,
                  ": the truth file holds no row; expected rows 'time_ms,x_cm,y_cm,z_cm' after the header"},
        Malformed{HEADER + "1000,1,2,3\n2000,1,2\n",
                  ":3: expected a row 'time_ms,x_cm,y_cm,z_cm' of whole milliseconds and three numbers of "
                  "centimetres, found '2000,1,2'"},
        Malformed{HEADER + "1000,1,2,3,4\n", ":2: expected a row"},
        Malformed{HEADER + "1000.5,1,2,3\n", ":2: expected a row"},
        Malformed{HEADER + "1000,1,x,3\n", ":2: expected a row"},
        Malformed{HEADER + "1000,1,2,nan\n", ":2: expected a row"},
        Malformed{HEADER + "-5,1,2,3\n", ":2: expected a row"},
        Malformed{HEADER + "1000,1,2,3\n\n1000,1,2,3\n",
                  ":4: time 1000 ms does not follow 1000 ms of line 2; expected increasing times"},
        Malformed{HEADER + "2000,1,2,3\n1500,1,2,3\n",
                  ":3: time 1500 ms does not follow 2000 ms of line 2; expected increasing times"},
        // as doubles these two times would be one
        Malformed{HEADER + "18446744073709551114,1,2,3\n18446744073709551115,1,2,3\n",
                  ":2: time 18446744073709551114 ms is beyond 9007199254740992 ms; expected a log time that "
                  "the truth holds exactly"},
        Malformed{HEADER + "9007199254740992,1,2,3\n9007199254740993,1,2,3\n",
                  ":3: time 9007199254740993 ms is beyond 9007199254740992 ms"}));

TEST(TruthFile, AMissingFileOrAFolderIsNamed) {
    const TempDir dir;
    for (const auto& [path, expected] : std::vector<std::pair<std::string, std::string>>{
             {dir.getPath() + "/none.csv", "cannot open the truth file '" + dir.getPath() + "/none.csv'"},
             {dir.getPath(), "the truth file '" + dir.getPath() + "' is a directory"}}) {
        try {
            TruthFile::read(path);
            // A non-fatal failure, so that the second path is still tried after the first one
            // fails.
            ADD_FAILURE() << "nothing thrown for " << path;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
        }
    }
}

// Overlap needs just one common time: 4000 to 90000 shares 4000 to 5000 with the file, and 0 to
// 1000 touches it only at 1000. The range 6000 to 9000 begins after the last row and is refused
// with both ranges in the message.
TEST(TruthFile, AFileOfAnotherWalkIsRefusedOnceTheMarkersAreKnown) {
    const TempDir dir;
    const TruthFile t = TruthFile::read(dir.write("truth.csv", HEADER + "1000,0,0,0\n5000,0,0,0\n"));
    EXPECT_NO_THROW(t.requireOverlap(4000, 90000));
    EXPECT_NO_THROW(t.requireOverlap(0, 1000));
    try {
        t.requireOverlap(6000, 9000);
        FAIL() << "nothing thrown";
    } catch (const Exception& e) {
        EXPECT_NE(
            std::string(e.what()).find("covers 1000 to 5000 ms, the markers of the log 6000 to 9000 ms"),
            std::string::npos)
            << e.what();
    }
}

} // namespace
