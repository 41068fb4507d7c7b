// The simulate_walk program: what it writes, and its exit status and message
// for a bad command line (2) and for walks that cannot be simulated or
// written (1).

#include "tools/sim/SimulateWalkProgram.h"
#include "tests/app/tools/SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a caller of the program would see: its exit status and the two streams, kept apart so that
// tests can check which one a text went to.
struct Result {
    int status;
    std::string out, err;
};

// Runs the program inside the test process with string streams in place of standard output and
// standard error; the texts are taken after it has returned.
Result run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = sim::SimulateWalkProgram::run(args, out, err);
    return {status, out.str(), err.str()};
}

const std::string DRAWING = simtest::BUNDLED_DRAWING;

TEST(SimulateWalkProgram, WritesTheFourFilesAndSummarisesThem) {
    const simtest::TempDir dir;
    // The folder "rec" does not exist yet, so the program has to create it. Without -q, both the
    // construction log and the summary are expected.
    const Result r = run({"--drawing", DRAWING, "--path", "29,28,27", "--out", dir / "rec", "--seed", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard error holds the construction log and nothing else; the summary is on standard output.
    EXPECT_NE(r.err.find("[     GridFac] adding floor at height 0"), std::string::npos) << r.err;
    std::istringstream log(r.err);
    // rfind with position 0 can only match at the start, so it gives 0 for a line beginning with
    // "[" and npos for others; an empty line would fail too.
    for (std::string line; std::getline(log, line);) EXPECT_EQ(line.rfind("[", 0), 0u) << line;
    EXPECT_EQ(r.out.find("GridFac"), std::string::npos) << r.out;
    // Neither --log-name nor --start-ms is given, so the name comes from the defaults: it is the
    // default start time in milliseconds.
    EXPECT_TRUE(std::filesystem::exists(dir / "rec/1454775984079.csv"));
    EXPECT_TRUE(std::filesystem::exists(dir / "rec/Steps2.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "rec/Turns.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "rec/truth.csv"));
    EXPECT_NE(r.out.find("wrote " + (dir / "rec/truth.csv") + ": the true path\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("wrote " + (dir / "rec/1454775984079.csv") + ": "), std::string::npos) << r.out;
    // The blank in front and the parenthesis behind pin both numbers: " 99: 31)" would not match.
    EXPECT_NE(r.out.find(" 99: 3)"), std::string::npos) << r.out;
    // no probe or temporary file is left behind
    int files = 0;
    // Adds 1 per regular file directly in the folder. The four files checked above make 4, so one
    // leftover would give 5.
    for (const auto& e : std::filesystem::directory_iterator(dir / "rec")) files += e.is_regular_file();
    EXPECT_EQ(files, 4);
}

TEST(SimulateWalkProgram, QuietWritesTheFilesAndNothingElse) {
    const simtest::TempDir dir;
    // Each spelling gets its own folder, "out-q" and "out--quiet", so the second run cannot pass
    // on files left by the first.
    for (const char* quiet : {"-q", "--quiet"}) {
        const std::string out = dir / (std::string("out") + quiet);
        const Result r = run({"--drawing", DRAWING, "--path", "29,28", "--out", out, quiet});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << quiet;
        // Quiet covers the construction log as well, which a normal run sends to this stream.
        EXPECT_EQ(r.err, "") << quiet;
        EXPECT_TRUE(std::filesystem::exists(out + "/truth.csv")) << quiet;
    }
}

TEST(SimulateWalkProgram, HelpExplainsTheOptions) {
    // Help succeeds without the otherwise required --path and --out, and goes to standard output
    // because it was asked for.
    const Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: simulate_walk --path NAME|IDS --out DIR"), std::string::npos);
}

TEST(SimulateWalkProgram, BadCommandLineGivesUsageAndStatus2) {
    // In turn: no arguments, no --out, ids that are not numbers, and an unknown option after
    // otherwise complete arguments.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--path", "path1dbl"},
                                               {"--path", "x,y", "--out", "o"},
                                               {"--out", "o", "--path", "1", "--nope"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("simulate_walk: "), std::string::npos);
        EXPECT_NE(r.err.find("Try 'simulate_walk --help' for more information."), std::string::npos);
    }
}

TEST(SimulateWalkProgram, WalksThatCannotBeSimulatedOrWrittenGiveStatus1) {
    const simtest::TempDir dir;
    // A regular file where a folder is needed makes creating "plain/sub" fail. The unnamed stream
    // closes at the end of this statement, so the file is in place before the runs.
    std::ofstream(dir / "plain") << "not a folder";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Messages are compared as beginnings, so some stop where the text starts to vary. Sequence
    // entries count from 1: 4711 is entry 3 of "29,28,4711".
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
        // The error must come first on the stream. For the cases without -q this also means that
        // no construction log line may precede it.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        // Picks out the grid limit case, the only one whose last argument is "1000".
        if (c.args.back() == "1000") {
            EXPECT_NE(r.err.find("--max-grid-nodes N"), std::string::npos) << r.err;
        }
    }
    // nothing was created for the failed runs
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
}

// A drawing's path that adds nothing is noted on the program's error stream,
// a flight of no length ends the program; both name the drawing and the path.
TEST(SimulateWalkProgram, TheDrawingsNotesAndStairErrorsNameThePath) {
    const simtest::TempDir dir;
    std::ifstream in(DRAWING);
    std::stringstream text;
    text << in.rdbuf();
    const std::string plan = text.str();
    const std::string flight = "2515.74823,871.18102 2728.346672,871.18102\"";
    // Must stop the test here: with the text absent, find would give npos and the replace below
    // would throw.
    ASSERT_NE(plan.find(flight), std::string::npos) << "the first flight of the bundled drawing moved";
    // Writes a changed drawing into the temporary folder and returns its path; the file is closed
    // before the return, so the program reads it whole.
    const auto variant = [&](const std::string& name, std::string svg) {
        std::ofstream(dir / name) << svg;
        return dir / name;
    };
    std::string noted = plan;
    // The first path after the label of floor_0; the extra path goes in right before it.
    const size_t at = noted.find("<path", noted.find("inkscape:label=\"floor_0\""));
    noted.insert(at, "<path d=\"\" id=\"deco\"/>");
    const std::string line = std::to_string(std::count(plan.begin(), plan.begin() + at, '\n') + 1);
    std::string flat = plan;
    // The flight's end point gets the x of its start, 2515.74823 instead of 2728.346672; y was
    // equal already, so the length becomes 0.
    flat.replace(flat.find(flight), flight.size(), "2515.74823,871.18102 2515.74823,871.18102\"");

    const Result ok =
        run({"--drawing", variant("noted.svg", noted), "--path", "29,28", "--out", dir / "a", "-q"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // An exact comparison: the note still appears under -q, and nothing else does.
    EXPECT_EQ(ok.err, "note: path 'deco' at line " + line + " on layer 'floor_0' of '" + (dir / "noted.svg") +
                          "' draws no segment, so it adds no wall\n");

    const Result bad =
        run({"--drawing", variant("flat.svg", flat), "--path", "29,28", "--out", dir / "b", "-q"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("the flight drawn as segment 2 of path 'staircase_0_1_path1' at line "),
              std::string::npos)
        << bad.err;
    // Checked apart from the text above because the line number stands between the two pieces.
    EXPECT_NE(bad.err.find(" has no length"), std::string::npos) << bad.err;
}

} // namespace
