// The simulate_walk program: what it writes, and its exit status and message
// for a bad command line (2) and for walks that cannot be simulated or
// written (1).

#include "tools/sim/SimulateWalkProgram.h"
#include "app/radio/calibration/TruthTrack.h"
#include "tests/app/tools/SimTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the whole program in-process, with string streams in place of the standard output and
// error, and keeps status and both texts in a Result. The tests then look at three things: the
// exit status, the texts, and the files left in a temporary folder that vanishes with the test.
// Successful runs use the bundled drawing, so they cover everything from reading the arguments to
// writing the recording.
struct Result {
    int status;
    std::string out, err;
};

Result run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = sim::SimulateWalkProgram::run(args, out, err);
    return {status, out.str(), err.str()};
}

const std::string DRAWING = simtest::BUNDLED_DRAWING;

TEST(SimulateWalkProgram, WritesTheThreeFilesAndSummarisesThem) {
    const simtest::TempDir dir;
    // The folder rec does not exist yet; the program has to create it.
    const Result r = run({"--drawing", DRAWING, "--path", "29,28,27", "--out", dir / "rec", "--seed", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir / "rec/1454775984079.csv"));
    EXPECT_TRUE(std::filesystem::exists(dir / "rec/Steps2.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "rec/Turns.txt"));
    EXPECT_NE(r.out.find("wrote " + (dir / "rec/1454775984079.csv") + ": "), std::string::npos) << r.out;
    // Type 99 marks a waypoint being reached, and three waypoints were asked for. The closing
    // bracket shows that this count ends the list.
    EXPECT_NE(r.out.find(" 99: 3)"), std::string::npos) << r.out;
    // the only .csv of the folder: no probe or temporary file is left behind
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "rec")) files += e.is_regular_file();
    EXPECT_EQ(files, 3);
}

TEST(SimulateWalkProgram, TruthOutWritesTheTrajectoryBesideAnUnchangedRecording) {
    const simtest::TempDir dir;
    // Both runs share these arguments, including the seed, so the only differences are the output
    // folder and --truth-out.
    const std::vector<std::string> args = {"--drawing", DRAWING, "--path", "29,28,27", "--seed", "3", "-q"};
    std::vector<std::string> plain = args, withTruth = args;
    plain.insert(plain.end(), {"--out", dir / "plain"});
    withTruth.insert(withTruth.end(), {"--out", dir / "rec", "--truth-out", dir / "truth.csv"});
    ASSERT_EQ(run(plain).status, 0);
    const Result r = run(withTruth);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"1454775984079.csv", "Steps2.txt", "Turns.txt"}) {
        // Compares the files byte by byte: asking for the truth must not use up random numbers or
        // otherwise disturb the recording.
        std::ifstream a(dir / "plain/" + name), b(dir / "rec/" + name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
                  std::string(std::istreambuf_iterator<char>(b), {}))
            << name;
    }
    const TruthTrack truth = TruthTrack::read(dir / "truth.csv");
    // An assertion, since the rows 0 and 1 are accessed below.
    ASSERT_GT(truth.rows.size(), 10u);
    // on the log's clock, from its first record, every 100 ms
    EXPECT_EQ(truth.rows.front().time_ms, 1454775984079u);
    EXPECT_EQ(truth.rows[1].time_ms - truth.rows[0].time_ms, 100u);
    // waypoint 29 is where the walk starts
    const Point3 start = Helper::getFloors(DRAWING).gtwp.at(29);
    EXPECT_NEAR(truth.rows.front().x_cm, start.x, 1.0);
    EXPECT_NEAR(truth.rows.front().y_cm, start.y, 1.0);
}

TEST(SimulateWalkProgram, HelpExplainsTheOptions) {
    const Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: simulate_walk --path NAME|IDS --out DIR"), std::string::npos);
}

TEST(SimulateWalkProgram, BadCommandLineGivesUsageAndStatus2) {
    // In turn: nothing given, --out missing, ids that are not numbers, and an unknown option after
    // otherwise valid ones.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--path", "path1dbl"},
                                               {"--path", "x,y", "--out", "o"},
                                               {"--out", "o", "--path", "1", "--nope"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        // The complaint goes to the error stream only, so that output piped elsewhere stays empty.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("simulate_walk: "), std::string::npos);
        EXPECT_NE(r.err.find("Try 'simulate_walk --help' for more information."), std::string::npos);
    }
}

TEST(SimulateWalkProgram, WalksThatCannotBeSimulatedOrWrittenGiveStatus1) {
    const simtest::TempDir dir;
    // The temporary stream is closed at the end of this statement. A regular file in the place of
    // a parent folder makes creating plain/sub fail whatever the user's rights are.
    std::ofstream(dir / "plain") << "not a folder";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Entries of the sequence are counted from 1 in the message, so 4711 is entry 3. Some texts
    // are only the beginning of the message, as the rest depends on the system or the grid.
    const std::vector<Case> cases = {
        {{"--drawing", DRAWING, "--path", "29,28,4711", "--out", dir / "a"},
         "simulate_walk: error: waypoint id 4711 (entry 3 of the sequence) is not in the drawing's waypoint "
         "table\n"},
        {{"--drawing", dir / "missing.svg", "--path", "path1dbl", "--out", dir / "b"},
         "simulate_walk: error: cannot read the building drawing '" + (dir / "missing.svg") + "': "},
        {{"--drawing", DRAWING, "--path", "path1dbl", "--out", dir / "plain/sub", "-q"},
         "simulate_walk: error: cannot create the output folder '" + (dir / "plain/sub") + "'"},
        // the grid limit is the simulator's own option too, and its message names it
        {{"--drawing", DRAWING, "--path", "path1dbl", "--out", dir / "c", "--max-grid-nodes", "1000"},
         "simulate_walk: error: "},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 tests whether the message starts with the text, without searching
        // further.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        // Picks out the grid limit case by its last argument; its expected text is just the common
        // prefix, so the hint is checked here.
        if (c.args.back() == "1000") {
            EXPECT_NE(r.err.find("--max-grid-nodes N"), std::string::npos) << r.err;
        }
    }
    // nothing was created for the failed runs
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    // An unknown waypoint and an unreadable drawing must both be noticed before the output folder
    // is made.
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
}

} // namespace
