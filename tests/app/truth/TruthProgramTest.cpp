// The truths through the whole program, on the shortened path1 walk: a truth
// file scores every update at its own time against the file's position, the
// route truth replaces the defined one in the statistics lines, the summary
// and the CSV name the truth and the summary gives the lag, "--truth defined"
// changes nothing but the CSV's comment line, and a missing or malformed
// truth ends the run with its place before the grid is built.
//
// Needs the program built beside the test (target orvel-eval).

#include "tests/app/eval/EvalTestFiles.h"
#include "tests/app/eval/ProgramRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The number of a summary line "  item: NUMBER unit".
double value(const std::string& line) {
    return std::stod(line.substr(line.find(':') + 1));
}

std::vector<double> fields(const std::string& row) {
    std::vector<double> res;
    std::istringstream in(row);
    for (std::string f; std::getline(in, f, ',');) res.push_back(std::stod(f));
    return res;
}

// The first log record of path1, ms; the hand-made truth walks from
// (1000, 500, 1060) there along x at 0.8 m/s for 25 s.
constexpr uint64_t START_ms = 1454775984079;
constexpr double SPEED_cm_per_ms = 0.08;

class TruthsOnShortenedPath1 : public ShortenedPath1Runs {
protected:
    static inline std::string truthFile;

    static const ProgramRun& defined() {
        static const ProgramRun r = runProgram(args("defined.csv", {"--truth", "defined"}));
        return r;
    }
    static const ProgramRun& route() {
        static const ProgramRun r = runProgram(args("route.csv", {"--truth", "route"}));
        return r;
    }
    static const ProgramRun& file() {
        static const ProgramRun r = runProgram(args("file.csv", {"--truth", truthFile}));
        return r;
    }

    static void SetUpTestSuite() {
        ShortenedPath1Runs::SetUpTestSuite();
        std::string text = "time_ms,x_cm,y_cm,z_cm\n";
        text += std::to_string(START_ms) + ",1000,500,1060\n";
        text += std::to_string(START_ms + 25000) + "," + std::to_string(1000 + 25000 * SPEED_cm_per_ms) +
                ",500,1060\n";
        truthFile = outDir->write("walk-truth.csv", text);
    }
};

TEST_F(TruthsOnShortenedPath1, aTruthFileScoresEveryUpdateAtItsOwnTimeAgainstTheFilesPosition) {
    ASSERT_EQ(file().status, 0) << file().err;
    const std::vector<std::string> rows = csv("file.csv");
    ASSERT_GT(rows.size(), 10u);
    EXPECT_EQ(rows[0], "# truth: " + truthFile);
    EXPECT_TRUE(startsWith(rows[1], "update,ts_ms,time_ms,"));
    for (size_t i = 2; i < rows.size(); ++i) {
        // update,ts_ms,time_ms,est x/y/z,gt x/y/z,err_cm,...
        const std::vector<double> f = fields(rows[i]);
        ASSERT_GE(f.size(), 10u) << rows[i];
        const double x = std::min(1000 + (f[1] - START_ms) * SPEED_cm_per_ms, 3000.0);
        EXPECT_NEAR(f[6], x, 0.02) << rows[i];
        EXPECT_NEAR(f[7], 500, 0.01) << rows[i];
        EXPECT_NEAR(f[8], 1060, 0.01) << rows[i];
        EXPECT_NEAR(f[9], std::hypot(f[3] - x, f[4] - 500, f[5] - 1060), 0.05) << rows[i];
    }
    EXPECT_EQ(summaryLine(file(), "truth:"), "  truth:            " + truthFile);
    // the best shift is never worse than none
    const std::string lag = summaryLine(file(), "lag:"), atLag = summaryLine(file(), "error median at lag:");
    ASSERT_NE(lag, "") << file().out;
    ASSERT_NE(atLag, "") << file().out;
    EXPECT_TRUE(lag.back() == 's' && std::fabs(value(lag)) <= 10) << lag;
    EXPECT_LE(value(atLag), value(summaryLine(file(), "error median:"))) << file().out;
}

TEST_F(TruthsOnShortenedPath1, theRouteTruthReplacesTheDefinedOneAndIsNamed) {
    ASSERT_EQ(plain().status, 0) << plain().err;
    ASSERT_EQ(route().status, 0) << route().err;
    const std::vector<std::string> plainStats = statisticsLines(plain()),
                                   routeStats = statisticsLines(route());
    ASSERT_GT(plainStats.size(), 10u);
    EXPECT_EQ(routeStats.size(), plainStats.size());
    EXPECT_NE(routeStats, plainStats);
    EXPECT_EQ(summaryLine(route(), "truth:"), "  truth:            route");
    EXPECT_EQ(summaryLine(plain(), "truth:"), "  truth:            defined");
    const std::vector<std::string> rows = csv("route.csv");
    ASSERT_GT(rows.size(), 2u);
    EXPECT_EQ(rows[0], "# truth: route");
    // the same estimates, other ground truth: the first row's estimate columns agree
    const std::vector<std::string> plainRows = csv("plain.csv");
    ASSERT_GT(plainRows.size(), 1u);
    const std::vector<double> r = fields(rows[2]), p = fields(plainRows[1]);
    EXPECT_EQ(std::vector<double>(r.begin(), r.begin() + 6), std::vector<double>(p.begin(), p.begin() + 6));
}

TEST_F(TruthsOnShortenedPath1, truthDefinedChangesNothingButTheCsvsCommentLine) {
    ASSERT_EQ(plain().status, 0) << plain().err;
    ASSERT_EQ(defined().status, 0) << defined().err;
    EXPECT_EQ(statisticsLines(defined()), statisticsLines(plain()));
    std::vector<std::string> rows = csv("defined.csv");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "# truth: defined");
    rows.erase(rows.begin());
    EXPECT_EQ(rows, csv("plain.csv"));
    EXPECT_TRUE(startsWith(csv("plain.csv").at(0), "update,"));
}

TEST_F(TruthsOnShortenedPath1, truthRecordingIsTheLogFoldersTruthFileAndItsAbsenceIsNamed) {
    const ProgramRun missing = runProgram(args("", {"--truth", "recording"}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("error: no truth file in the recording folder '" + dir->getPath() +
                               "': expected '" + dir->getPath() + "/truth.csv'"),
              std::string::npos)
        << missing.err;
    // refused before the grid is built: no construction log
    EXPECT_EQ(missing.out, "");

    TempDir withTruth;
    writeShortenedPath1(withTruth.getPath());
    std::filesystem::copy_file(truthFile, withTruth.getPath() + "/truth.csv");
    const ProgramRun r = runProgram(
        {"--headless", "--data", withTruth.getPath(), "--sequence", KEPT_SEQUENCE, "--truth", "recording"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(summaryLine(r, "truth:"), "  truth:            " + withTruth.getPath() + "/truth.csv");
    ASSERT_EQ(file().status, 0) << file().err;
    EXPECT_EQ(statisticsLines(r), statisticsLines(file()));
}

TEST_F(TruthsOnShortenedPath1, aBadTruthEndsTheRunWithItsPlace) {
    const std::string bad = outDir->write("bad.csv", "time_ms,x_cm,y_cm,z_cm\n1000,1,2,3\n900,1,2,3\n");
    struct Case {
        std::vector<std::string> more;
        int status;
        std::string message;
    };
    for (const Case& c : {
             Case{{"--truth", bad, "--csv", outDir->getPath() + "/never.csv"},
                  1,
                  "error: " + bad + ":3: time 900 ms does not follow 1000 ms of line 2"},
             Case{{"--truth", truthFile, "--csv", truthFile},
                  1,
                  "error: --csv '" + truthFile + "' is the truth file '" + truthFile +
                      "' (given with --truth)"},
             Case{{"--truth", outDir->getPath() + "/none.csv"}, 1, "error: cannot open the truth file"},
             Case{{"--truth", outDir->getPath() + "/route"}, 1, "error: cannot open the truth file"},
             Case{{"--truth="}, 2, "option '--truth' needs a file name"},
         }) {
        const ProgramRun r = runProgram(args("", c.more));
        EXPECT_EQ(r.status, c.status) << c.more[1] << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.more[0];
    }
    // the truth file is still there, and no report was begun
    EXPECT_EQ(lines(readFile(truthFile)).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(outDir->getPath() + "/never.csv"));
}

} // namespace
