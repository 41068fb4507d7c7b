// The whole program as a process: a headless replay of a shortened copy of
// the bundled path1 walk with its log, statistics, summary, CSV and picture,
// its reproducibility, and every way a run ends in an error.
//
// Needs the program built beside the test (target orvel-eval).

#include "app/eval/RunReport.h"
#include "tests/app/eval/EvalTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

const std::string PROGRAM = ORVEL_BINARY_DIR "/orvel-eval";
const std::string SOURCE_DIR = ORVEL_SOURCE_DIR;
const std::string PATH1_DIR = SOURCE_DIR + "/measurements/bergwerk/path1/nexus/vor";
const std::string PATH1_LOG = "1454775984079.csv";

// Seconds of the bundled walk kept in the shortened copy.
constexpr uint64_t KEPT_s = 25;

// The waypoints marked in those seconds: the start of path1dbl.
const std::string KEPT_SEQUENCE = "29,29,28";

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the program in `cwd` without a display.
ProgramRun runProgram(const std::vector<std::string>& args, const std::string& cwd = SOURCE_DIR) {
    TempDir io;
    std::string cmd = "cd " + quoted(cwd) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + quoted(PROGRAM);
    for (const std::string& a : args) cmd += " " + quoted(a);
    cmd += " >" + quoted(io.getPath() + "/out") + " 2>" + quoted(io.getPath() + "/err") + " </dev/null";
    const int rc = std::system(cmd.c_str());
    ProgramRun r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = readFile(io.getPath() + "/out");
    r.err = readFile(io.getPath() + "/err");
    return r;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> res;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) res.push_back(l);
    return res;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The first KEPT_s seconds of the bundled path1 walk, in a folder of its own.
void writeShortenedPath1(const TempDir& dir) {
    std::ifstream log(PATH1_DIR + "/" + PATH1_LOG);
    std::string kept;
    uint64_t first = 0;
    for (std::string line; std::getline(log, line);) {
        const uint64_t ts = std::stoull(line.substr(0, line.find(';')));
        if (first == 0) first = ts;
        if (ts - first > KEPT_s * 1000) break;
        kept += line + "\n";
    }
    dir.write(PATH1_LOG, kept);

    const auto keepUntil = [&](const std::string& name) {
        std::ifstream in(PATH1_DIR + "/" + name);
        std::string text;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || std::stod(line) > KEPT_s * 1000.0) continue;
            text += line + "\n";
        }
        dir.write(name, text);
    };
    keepUntil("Steps2.txt");
    keepUntil("Turns.txt");
}

class ProgramOnShortenedPath1 : public ::testing::Test {
protected:
    static inline TempDir* dir = nullptr;
    // Outside the recording folder, whose only *.csv must be the log.
    static inline TempDir* outDir = nullptr;
    static inline ProgramRun first;
    static inline ProgramRun second;

    static void SetUpTestSuite() {
        dir = new TempDir();
        outDir = new TempDir();
        if (!std::filesystem::exists(PROGRAM) || !std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG))
            return;
        writeShortenedPath1(*dir);
        first = runProgram({"--headless", "--data", dir->getPath(), "--sequence", KEPT_SEQUENCE, "--csv",
                            outDir->getPath() + "/run.csv", "--plot", outDir->getPath() + "/run.png"});
        // Without a display the program runs headless by itself.
        second = runProgram({"--data", dir->getPath(), "--sequence", KEPT_SEQUENCE});
    }
    static void TearDownTestSuite() {
        delete dir;
        delete outDir;
        dir = nullptr;
        outDir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
        ASSERT_TRUE(std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG))
            << "the bundled path1 walk is missing";
    }

    static std::vector<std::string> statisticsLines(const ProgramRun& r) {
        std::vector<std::string> res;
        for (const std::string& l : lines(r.out))
            if (startsWith(l, "cnt(")) res.push_back(l);
        return res;
    }
};

TEST_F(ProgramOnShortenedPath1, printsTheConstructionLogThenOneStatisticsLinePerScoredUpdateThenTheSummary) {
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("error"), std::string::npos) << first.err;

    const std::vector<std::string> expectedLog = {
        "[     GridFac] adding floor at height 0.0",
        "[     GridFac] connecting all adjacent nodes at height 0.0",
        "[     GridFac] adding floor at height 380.0",
        "[     GridFac] connecting all adjacent nodes at height 380.0",
        "[     GridFac] adding floor at height 720.0",
        "[     GridFac] connecting all adjacent nodes at height 720.0",
        "[     GridFac] adding floor at height 1060.0",
        "[     GridFac] connecting all adjacent nodes at height 1060.0",
        "[     GridFac] adding stairs between 0.0",
        "[     GridFac] adding stairs between 380.0",
        "[     GridFac] adding stairs between 720.0",
        "[     GridFac] getting set of all nodes connected to (300.0",
        "[     GridFac] removing all nodes NOT connected to (300.0",
        "[        Grid] memory: ",
        "[        Grid] running grid cleanup",
        "[        Grid] rebuilding UID hashes",
        "[        Grid] memory: ",
        "[     GridImp] adding importance information to all nodes at height 0.0",
        "[         KNN] building kd-tree for ",
        "[         KNN] building kd-tree for ",
        "[     GridImp] adding importance information to all nodes at height 380.0",
        "[         KNN] building kd-tree for ",
        "[         KNN] building kd-tree for ",
        "[     GridImp] adding importance information to all nodes at height 720.0",
        "[         KNN] building kd-tree for ",
        "[         KNN] building kd-tree for ",
        "[     GridImp] adding importance information to all nodes at height 1060.0",
        "[         KNN] building kd-tree for ",
        "[         KNN] building kd-tree for ",
    };

    const std::vector<std::string> out = lines(first.out);
    size_t i = 0;
    for (; i < expectedLog.size(); ++i) {
        ASSERT_LT(i, out.size());
        EXPECT_TRUE(startsWith(out[i], expectedLog[i])) << "line " << i + 1 << ": " << out[i];
    }

    // Then only statistics lines, cnt(1), cnt(2), ..., up to the summary.
    int cnt = 0;
    for (; i < out.size() && startsWith(out[i], "cnt("); ++i) {
        ++cnt;
        EXPECT_TRUE(startsWith(out[i], "cnt(" + std::to_string(cnt) + ")\tmin(")) << out[i];
    }
    ASSERT_GT(cnt, 20);
    ASSERT_LT(i, out.size());
    EXPECT_EQ(out[i], "summary of recording in " + dir->getPath());
    const std::string summary = first.out.substr(first.out.find("summary of"));
    EXPECT_NE(summary.find("updates:          " + std::to_string(cnt + 10) + " (" + std::to_string(cnt) +
                           " scored)"),
              std::string::npos)
        << summary;
    for (const char* item : {"error median:", "error 75th pct:", "error max:", "right storey:", "run time:",
                             "real-time factor:"}) {
        EXPECT_NE(summary.find(item), std::string::npos) << item;
    }

    const std::vector<std::string> csv = lines(readFile(outDir->getPath() + "/run.csv"));
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.front(), RunReport::CSV_HEADER);
    EXPECT_EQ(csv.size(), static_cast<size_t>(cnt) + 1);
    EXPECT_TRUE(startsWith(csv[1], "11,")) << csv[1];

    const std::string png = readFile(outDir->getPath() + "/run.png");
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(png.size(), 10000u);
}

TEST_F(ProgramOnShortenedPath1, runsHeadlessWithoutADisplayAndRepeatsItsStatisticsExactly) {
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless"),
              std::string::npos)
        << second.err;
    EXPECT_FALSE(statisticsLines(first).empty());
    EXPECT_EQ(statisticsLines(second), statisticsLines(first));
}

TEST(Program, reportsMissingInputsByPathAndTheOptionThatReplacesThem) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    TempDir empty;
    struct Case {
        std::vector<std::string> args;
        std::string cwd;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases = {
        {{"--headless", "--floorplan", "/nonexistent/plan.svg"},
         SOURCE_DIR,
         {"error: cannot open the building drawing '/nonexistent/plan.svg'", "--floorplan FILE"}},
        // ProgramRun from a folder without the measurements tree.
        {{"--headless", "--floorplan", SOURCE_DIR + "/measurements/bergwerk/plan.svg"},
         empty.getPath(),
         {"error: cannot open the sensor log './measurements/bergwerk/path1/nexus/vor/1454775984079.csv'",
          "fp.is_open()", "measurements/", "--data DIR"}},
        {{"--headless", "--log", "/nonexistent/log.csv"},
         SOURCE_DIR,
         {"error: cannot open the sensor log '/nonexistent/log.csv'", "--log FILE"}},
        {{"--headless", "--data", empty.getPath()},
         SOURCE_DIR,
         {"error: no sensor log in the recording folder '" + empty.getPath() + "'", "--log FILE"}},
        {{"--headless", "--plot", "x.png", "--gnuplot", "/nonexistent/gnuplot"},
         SOURCE_DIR,
         {"error: gnuplot not found or not executable: /nonexistent/gnuplot", "--gnuplot PATH"}},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runProgram(c.args, c.cwd);
        EXPECT_EQ(r.status, 1) << c.args.back();
        for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
    }
}

TEST(Program, answersABadCommandLineWithUsageAndStatus2) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frobnicate"}, {"--pace", "fast"}, {"--dataset", "path7"}}) {
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.status, 2) << args.front();
        EXPECT_NE(r.err.find("Usage: orvel-eval [OPTION]..."), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(Program, namesFileAndLineOfAMalformedRecordDeepInTheLog) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    ASSERT_TRUE(std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG)) << "the bundled path1 walk is missing";
    TempDir dir;
    writeShortenedPath1(dir);
    std::vector<std::string> log = lines(readFile(dir.getPath() + "/" + PATH1_LOG));
    ASSERT_GT(log.size(), 600u);
    log[499] = "T454775984079;5;1013.2";
    std::string text;
    for (const std::string& l : log) text += l + "\n";
    const std::string file = dir.write(PATH1_LOG, text);

    const ProgramRun r = runProgram({"--headless", "--data", dir.getPath()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: " + file + ":500: "), std::string::npos) << r.err;
    // The ground truth reads the whole log first: the replay never starts.
    EXPECT_EQ(r.out.find("cnt("), std::string::npos);
}

} // namespace
