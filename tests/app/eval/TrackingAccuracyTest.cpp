// The shipped tracking method must keep finding the walker: a whole-program
// run on the first minute of the bundled path1 walk, over two filter seeds,
// with bounds well above what it reaches today (median 1.4 to 1.9 m, 75th
// percentile 3.1 to 4.2 m, 97 % right storey) and well below the defined
// evaluation's figures, so that a regression in accuracy fails.
//
// Needs the program built beside the test (target orvel-eval).

#include "tests/app/eval/EvalTestFiles.h"
#include "tests/app/eval/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

double figure(const std::string& summary, const std::string& label) {
    std::smatch m;
    const std::regex re(label + R"(:\s+([0-9.]+) )");
    if (!std::regex_search(summary, m, re)) return -1;
    return std::stod(m[1]);
}

TEST(TrackingMethod, findsTheWalkerOnTheFirstMinuteOfPath1) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    TempDir dir;
    writeShortenedPath1(dir.getPath(), 60);
    for (const char* seed : {"1", "2"}) {
        const ProgramRun r = runProgram({"--headless", "--method", SOURCE_DIR + "/methods/tracking.toml",
                                         "--set", std::string("filter.seed=") + seed, "--data", dir.getPath(),
                                         "--sequence", "29,29,28,27,26,255"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("method:           tracking ("), std::string::npos) << r.out;
        const double median_m = figure(r.out, "error median");
        const double p75_m = figure(r.out, "error 75th pct");
        const double storey_pct = figure(r.out, "right storey");
        EXPECT_GT(median_m, 0) << r.out;
        EXPECT_LT(median_m, 3.0) << "seed " << seed << "\n" << r.out;
        EXPECT_LT(p75_m, 6.0) << "seed " << seed << "\n" << r.out;
        EXPECT_GT(storey_pct, 90.0) << "seed " << seed << "\n" << r.out;
    }
}

} // namespace
