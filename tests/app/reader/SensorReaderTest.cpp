/*
 * Checks how the readers of sensor logs, step files and turn files split text into records, and
 * what they report on bad input. A test writes a small recording to disk, opens a reader on its
 * path and pulls records with hasNext and getNext until none is left. Faults must arrive as
 * SensorFileError, whose message is matched for path, line and offending text. A missing file
 * already fails in the constructor, while a wrong time order shows only on reading.
 */
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

// Writes recordings into a fresh temporary directory that lives as long as the fixture.
class RecordingFiles : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sensor-reader-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer. On failure the
        // assertion leaves SetUp before dir is set, and TearDown then gets an empty path instead
        // of the template.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }

    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name, const std::string& content) {
        const std::string path = (dir / name).string();
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before a reader opens the path. Writing the same name again replaces the file, which the
        // loops below rely on.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

// Reads on from the reader's current position, so records already taken are missing from the
// result.
std::vector<SensorEntry> readAll(SensorReader& sr) {
    std::vector<SensorEntry> res;
    while (sr.hasNext()) res.push_back(sr.getNext());
    return res;
}

// The message of the SensorFileError that `fn` throws; fails the test when it throws none.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const SensorFileError& e) {
        return e.what();
    }
    // FAIL would not compile here, because it returns without a value from a function that must
    // return a string.
    ADD_FAILURE() << "no SensorFileError thrown";
    return "";
}

TEST_F(RecordingFiles, SensorLogRecordsAreSplitIntoTimestampTypeAndPayload) {
    // Only the first two separators divide a record. The payload keeps its own, such as the
    // semicolon that ends the first one.
    const std::string path = write("log.txt", "1000;8;00:04:96:6b:64:99;2437;-67;\n"
                                              "1500,9,48:EF:8D:77:66:DF;-71\n"
                                              "  2000 ;  -3 ;x\n"
                                              "3000;99;wp\n");
    SensorReader sr(path);
    const std::vector<SensorEntry> all = readAll(sr);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].ts, 1000u);
    EXPECT_EQ(all[0].idx, 8);
    EXPECT_EQ(all[0].data, "00:04:96:6b:64:99;2437;-67;");
    // any separator character is accepted
    EXPECT_EQ(all[1].idx, 9);
    EXPECT_EQ(all[1].data, "48:EF:8D:77:66:DF;-71");
    // white space before every field is skipped
    EXPECT_EQ(all[2].ts, 2000u);
    EXPECT_EQ(all[2].idx, -3);
    EXPECT_EQ(all[2].data, "x");
    EXPECT_EQ(all[3].line, 4u);
    EXPECT_EQ(all[3].file, path);
}

TEST_F(RecordingFiles, TrailingWhiteSpaceIsNoRecord) {
    // With the empty tail the last payload ends at the end of the file and still counts as
    // complete.
    for (const std::string tail : {"", "\n", "\n\n  \t\n"}) {
        SensorReader sr(write("log.txt", "1;5;1000.5\n2;5;1000.6" + tail));
        EXPECT_EQ(readAll(sr).size(), 2u) << "tail '" << tail << "'";
    }
    SensorReader empty(write("empty.txt", " \n"));
    EXPECT_FALSE(empty.hasNext());
}

TEST_F(RecordingFiles, PayloadEndsAtABlankAndTheRestStartsTheNextRecord) {
    SensorReader sr(write("log.txt", "1;5;1000 2;6;1;2;3;\n"));
    const std::vector<SensorEntry> all = readAll(sr);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].data, "1000");
    EXPECT_EQ(all[1].ts, 2u);
    EXPECT_EQ(all[1].data, "1;2;3;");
    EXPECT_EQ(all[1].line, 1u);
}

TEST_F(RecordingFiles, RewindStartsAgainAtTheFirstRecord) {
    SensorReader sr(write("log.txt", "10;5;a\n20;5;b\n"));
    sr.getNext();
    sr.getNext();
    EXPECT_FALSE(sr.hasNext());
    sr.rewind();
    ASSERT_TRUE(sr.hasNext());
    const SensorEntry first = sr.getNext();
    EXPECT_EQ(first.ts, 10u);
    EXPECT_EQ(first.line, 1u);
}

TEST_F(RecordingFiles, HoldsFindsASensorTypeAndLeavesTheReaderAtTheStart) {
    SensorReader sr(write("log.txt", "10;8;a\n20;5;1000.5\n30;8;b\n"));
    // Moves off the start first: getting time 10 again after holds shows that it went back to the
    // first record, not to where the reader stood.
    sr.getNext();
    EXPECT_TRUE(sr.holds(5));
    EXPECT_EQ(sr.getNext().ts, 10u);
    EXPECT_FALSE(sr.holds(9));
    EXPECT_EQ(sr.getNext().ts, 10u);
    // Type 9 is absent, so the search reads on to time 5, which is earlier than 10, and throws.
    // The reader must stand at the first record even then.
    SensorReader bad(write("bad.txt", "10;8;a\n5;5;1000.5\n"));
    EXPECT_THROW(bad.holds(9), SensorFileError);
    EXPECT_EQ(bad.getNext().ts, 10u);
}

TEST_F(RecordingFiles, StepAndTurnFilesAreReadInFileOrder) {
    // The blank line is skipped, and 5e2 is 500 again, accepted because equal times are in order.
    SensorReaderStep srs(write("steps.txt", "300.25\n500\n\n5e2\n1e3\n"));
    std::vector<float> steps;
    while (srs.hasNext()) steps.push_back(srs.getNext());
    EXPECT_EQ(steps, (std::vector<float>{300.25f, 500, 500, 1000}));

    SensorReaderTurn srt(write("turns.txt", "100;-12.5;0.5\n200 , 90 , -1\n"));
    ASSERT_TRUE(srt.hasNext());
    const SensorEntryTurn t1 = srt.getNext();
    EXPECT_FLOAT_EQ(t1.ts, 100);
    EXPECT_FLOAT_EQ(t1.delta_heading, -12.5f);
    EXPECT_FLOAT_EQ(t1.delta_motion, 0.5f);
    const SensorEntryTurn t2 = srt.getNext();
    EXPECT_FLOAT_EQ(t2.delta_heading, 90);
    EXPECT_FLOAT_EQ(t2.delta_motion, -1);
    EXPECT_FALSE(srt.hasNext());
}

TEST_F(RecordingFiles, MissingFilesAreFatalAndNamed) {
    const std::string missing = (dir / "missing.txt").string();
    for (const std::function<void()>& open : std::vector<std::function<void()>>{
             [&] { SensorReader sr(missing); }, [&] { SensorReaderStep srs(missing); },
             [&] { SensorReaderTurn srt(missing); }}) {
        EXPECT_EQ(errorOf(open),
                  missing + ": cannot open for reading: No such file or directory; expected a readable file");
    }

    const std::string path = write("log.txt", "1;5;a\n");
    SensorReader sr(path);
    // An open file stays readable after removal on POSIX, so the error shows that rewind opens the
    // path anew.
    std::filesystem::remove(path);
    EXPECT_EQ(errorOf([&] { sr.rewind(); }),
              path + ": cannot open for reading: No such file or directory; expected a readable file");
}

struct MalformedLog {
    std::string content;
    // the line reported and texts the message must contain
    std::string place;
    std::vector<std::string> mentions;
};

TEST_F(RecordingFiles, MalformedSensorLogsStopWithFileLineAndText) {
    const std::vector<MalformedLog> cases = {
        {"1;5;a\nx2;5;b\n", ":2:", {"timestamp", "\"x2;5;b\""}},
        {"1;5;a\n-2;5;b\n", ":2:", {"timestamp", "unsigned", "\"-2;5;b\""}},
        {"99999999999999999999;5;b\n", ":1:", {"timestamp", "99999999999999999999"}},
        {"1;5;a\n\n3;x;b\n", ":3:", {"sensor type", "\"x;b\""}},
        {"3;99999999999;b\n", ":1:", {"sensor type", "99999999999"}},
        {"1;5;a\n2;5", ":2:", {"cut off", "separator", "\"2;5\""}},
        {"1;5;a\n2;5;", ":2:", {"cut off", "payload", "\"2;5;\""}},
        {"1;5;a\n2", ":2:", {"cut off", "\"2\""}},
    };
    for (const MalformedLog& c : cases) {
        const std::string path = write("bad.txt", c.content);
        const std::string msg = errorOf([&] {
            SensorReader sr(path);
            // The bound ends the loop even if a reader stopped advancing; no case has more than
            // two records.
            for (int i = 0; i < 10 && sr.hasNext(); ++i) sr.getNext();
        });
        EXPECT_THAT(msg, HasSubstr(path + c.place)) << c.content;
        for (const std::string& m : c.mentions) EXPECT_THAT(msg, HasSubstr(m)) << c.content;
    }
}

TEST_F(RecordingFiles, MalformedStepAndTurnFilesStopWithFileLineAndText) {
    const std::string steps = write("steps.txt", "100\n200\n2x0\n");
    EXPECT_THAT(errorOf([&] {
                    SensorReaderStep srs(steps);
                    while (srs.hasNext()) srs.getNext();
                }),
                AllOf(HasSubstr(steps + ":3:"), HasSubstr("\"2x0\"")));

    // C's number parsing accepts "nan", and NaN compares false with every time, so an order check
    // alone could not catch it.
    const std::string nan = write("nan.txt", "100\nnan\n");
    EXPECT_THAT(errorOf([&] {
                    SensorReaderStep srs(nan);
                    while (srs.hasNext()) srs.getNext();
                }),
                AllOf(HasSubstr(nan + ":2:"), HasSubstr("decimal number"), HasSubstr("\"nan\"")));

    const std::string turns = write("turns.txt", "100;1;0\n200;1e;0\n");
    EXPECT_THAT(errorOf([&] {
                    SensorReaderTurn srt(turns);
                    while (srt.hasNext()) srt.getNext();
                }),
                AllOf(HasSubstr(turns + ":2:"), HasSubstr("heading change"), HasSubstr("\"1e;0\"")));

    // The 0 alone would parse; the last field must also end where its number ends.
    const std::string glued = write("glued.txt", "100;1;0\n200;1;0x\n");
    EXPECT_THAT(errorOf([&] {
                    SensorReaderTurn srt(glued);
                    while (srt.hasNext()) srt.getNext();
                }),
                AllOf(HasSubstr(glued + ":2:"), HasSubstr("motion change"), HasSubstr("\"0x\"")));

    const std::string cut = write("cut.txt", "100;1;0\n200;1");
    EXPECT_THAT(errorOf([&] {
                    SensorReaderTurn srt(cut);
                    while (srt.hasNext()) srt.getNext();
                }),
                AllOf(HasSubstr(cut + ":2:"), HasSubstr("cut off"), HasSubstr("\"200;1\"")));
}

} // namespace
