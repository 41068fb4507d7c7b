// The machine-readable summary (--summary-json) of whole runs on the
// shortened path1 walk: every key is there, and its figures are those of the
// summary text and of the CSV rows of the same run; the statistics lines stay
// those of the run without it.
//
// Needs the program built beside the test (target orvel-eval).

#include "app/eval/RunMetrics.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/app/eval/ProgramRun.h"
#include "tests/support/ProjectVersion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// Starts the built program and holds the JSON file it writes against the text and CSV output of
// the same run. The two shared runs are kept in function-local statics, so the program is started
// once for each, when a test first asks for it, and later calls return the stored result. The JSON
// file exists only after that first call, so a test has to ask for the run and check its status
// before it reads the file.
class SummaryJson : public ShortenedPath1Runs {
protected:
    static std::string jsonFile(const std::string& name) { return outDir->getPath() + "/" + name; }

    static const ProgramRun& withJson() {
        static const ProgramRun r = runProgram(args("json.csv", {"--summary-json", jsonFile("run.json")}));
        return r;
    }
    // Another truth and a smoother share one program run, and its JSON goes to a file of its own,
    // so the figures in run.json stay untouched whichever test runs first.
    static const ProgramRun& smoothedOnRoute() {
        static const ProgramRun r =
            runProgram(args("", {"--set", "smoothing.kind=fixed_lag", "--truth", "route", "--summary-json",
                                 jsonFile("smoothed.json")}));
        return r;
    }

    static Json read(const std::string& name) {
        const std::string text = readFile(jsonFile(name));
        // The last argument turns exceptions off: malformed text gives a discarded value, and the
        // failure below can then print the text itself.
        const Json j = Json::parse(text, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << text;
        return j;
    }

    // The number of a summary line "  ITEM   1.23 unit", parsed from after the label.
    static double summaryNumber(const ProgramRun& r, const std::string& item) {
        // The item includes its colon, as in "error max:". A missing line comes back empty and is
        // reported here with the program's output.
        const std::string l = summaryLine(r, item);
        EXPECT_FALSE(l.empty()) << item << "\n" << r.out;
        // Skips the two leading spaces and the label: for "error max:" that is 10 + 2 = 12
        // characters. The minimum keeps substr from throwing when the line is empty.
        std::istringstream in(l.substr(std::min(l.size(), item.size() + 2)));
        // Reading from an empty rest leaves the -1, which is no valid figure, so the caller's
        // comparison fails too.
        double v = -1;
        in >> v;
        return v;
    }
};

// Checks the JSON three ways: the keys and their types, the text lines rebuilt from its values,
// and the figures computed anew from the CSV rows.
TEST_F(SummaryJson, holdsEveryKeyWithTheFiguresOfTheSummaryText) {
    ASSERT_EQ(withJson().status, 0) << withJson().err;
    ASSERT_EQ(plain().status, 0) << plain().err;
    // Asking for the JSON must not alter the tracking result, so the statistics are compared with
    // those of the run without the option.
    EXPECT_EQ(statisticsLines(withJson()), statisticsLines(plain()));
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(jsonFile("run.json.tmp")));
    const Json j = read("run.json");

    // A key has to be there even where it has no value: "smoothed" is null in this run, and
    // contains() still accepts it.
    for (const char* key :
         {"version", "run", "method", "site", "truth", "updates", "scored", "incomplete", "error_m",
          "right_storey_share", "competition_score_m", "walking_error_m", "off_grid_share", "lag_s",
          "error_median_at_lag_m", "smoothed", "time_s", "real_time_factor"})
        EXPECT_TRUE(j.contains(key)) << key;
    for (const char* key : {"median", "p75", "p90", "p95", "max", "rms"})
        EXPECT_TRUE(j["error_m"][key].is_number()) << key;
    for (const char* key : {"startup", "replay", "recording"})
        EXPECT_TRUE(j["time_s"][key].is_number()) << key;

    const std::vector<std::string> out = lines(withJson().out);
    // Compares whole lines, so a longer run name that merely begins the same would not pass.
    EXPECT_NE(std::find(out.begin(), out.end(), "summary of " + j["run"].get<std::string>()), out.end());
    EXPECT_EQ(summaryLine(withJson(), "method:"),
              "  method:           " + j["method"]["name"].get<std::string>() + " (" +
                  j["method"]["hash"].get<std::string>() + ")");
    EXPECT_EQ(j["site"], "bergwerk");
    EXPECT_EQ(j["version"], projectVersion());
    EXPECT_EQ(summaryLine(withJson(), "truth:"), "  truth:            " + j["truth"].get<std::string>());
    EXPECT_EQ(summaryLine(withJson(), "updates:"),
              "  updates:          " + std::to_string(j["updates"].get<int>()) + " (" +
                  std::to_string(j["scored"].get<int>()) + " scored)");
    EXPECT_EQ(j["incomplete"], false);
    EXPECT_TRUE(j["smoothed"].is_null());

    // The text rounds to centimetres and tenths of a per cent.
    EXPECT_NEAR(j["error_m"]["median"].get<double>(), summaryNumber(withJson(), "error median:"), 0.0051);
    // The tolerance is half of the last printed digit, 0.005 m, plus a little room for a value
    // right at the rounding edge.
    EXPECT_NEAR(j["error_m"]["p75"].get<double>(), summaryNumber(withJson(), "error 75th pct:"), 0.0051);
    EXPECT_NEAR(j["error_m"]["max"].get<double>(), summaryNumber(withJson(), "error max:"), 0.0051);
    // The JSON holds a fraction and the text a percentage: 0.975 stands against 97.5.
    EXPECT_NEAR(j["right_storey_share"].get<double>() * 100, summaryNumber(withJson(), "right storey:"),
                0.051);
    EXPECT_NEAR(j["lag_s"].get<double>(), summaryNumber(withJson(), "lag:"), 0.051);
    EXPECT_NEAR(j["error_median_at_lag_m"].get<double>(), summaryNumber(withJson(), "error median at lag:"),
                0.0051);
    // The bound has a part that grows with the factor: at 25 it is 0.051 + 0.025 = 0.076.
    EXPECT_NEAR(j["real_time_factor"].get<double>(), summaryNumber(withJson(), "real-time factor:"),
                0.051 + 0.001 * j["real_time_factor"].get<double>());

    // The percentiles and the competition score again from the CSV rows, to their rounding.
    std::vector<double> errors_m;
    std::vector<ScoredUpdate> rows;
    for (const std::string& l : csv("json.csv")) {
        // Only rows that begin with an update number are data, which drops the header and empty
        // lines. The cast is needed because isdigit is undefined for negative char values.
        if (l.empty() || !std::isdigit(static_cast<unsigned char>(l[0]))) continue;
        std::vector<double> f;
        std::istringstream in(l);
        for (std::string field; std::getline(in, field, ',');) f.push_back(std::stod(field));
        // A run without a smoother has 12 columns. The indices below depend on this count, so
        // another layout stops the test here.
        ASSERT_EQ(f.size(), 12u) << l;
        ScoredUpdate s;
        s.est = Point3(static_cast<float>(f[3]), static_cast<float>(f[4]), static_cast<float>(f[5]));
        s.gt = Point3(static_cast<float>(f[6]), static_cast<float>(f[7]), static_cast<float>(f[8]));
        // The storeys are taken from their own columns and not worked out from the heights, so the
        // score uses the storeys the program decided on.
        s.estStorey = static_cast<int>(f[10]);
        s.gtStorey = static_cast<int>(f[11]);
        rows.push_back(s);
        // Column 9 is the error in centimetres: 50.00 becomes 0.5 m.
        errors_m.push_back(f[9] / 100);
    }
    // A lost or extra row would shift the percentiles, so the count is settled before they are
    // compared.
    ASSERT_EQ(static_cast<int>(rows.size()), j["scored"].get<int>());
    const ErrorFigures e = RunMetrics::errorFigures(errors_m);
    EXPECT_NEAR(j["error_m"]["p90"].get<double>(), e.p90_m, 0.0001);
    EXPECT_NEAR(j["error_m"]["p95"].get<double>(), e.p95_m, 0.0001);
    EXPECT_NEAR(j["error_m"]["rms"].get<double>(), e.rms_m, 0.0001);
    // Wider than the bounds above, because the horizontal error is computed from four rounded
    // coordinates. Each may be off by 0.005 cm, so a difference by 0.01 cm per axis, which makes
    // about 0.014 cm or 0.00014 m across.
    EXPECT_NEAR(j["competition_score_m"].get<double>(), RunMetrics::competitionScore_m(rows), 0.0002);
    EXPECT_GE(j["competition_score_m"].get<double>(), 0);

    // The bundled grid is one connected piece.
    EXPECT_GE(j["walking_error_m"]["p75"].get<double>(), j["walking_error_m"]["median"].get<double>());
    EXPECT_EQ(j["walking_error_m"]["unreachable"], 0);
    // This is a fraction from 0 to 1, not a percentage.
    const double offGrid = j["off_grid_share"].get<double>();
    EXPECT_GE(offGrid, 0);
    EXPECT_LE(offGrid, 1);
}

// A run given its files one by one is named after them, in the summary text
// and the JSON alike; before, any walk given with --log was the bundled path1.
TEST_F(SummaryJson, namesTheRunAfterTheRecordingFilesItWasGiven) {
    const std::string d = dir->getPath();
    const std::string log = d + "/" + PATH1_LOG, steps = d + "/Steps2.txt", turns = d + "/Turns.txt";
    struct Case {
        std::vector<std::string> args;
        std::string name;
    };
    // The cases cover files given without a folder, a folder whose log is replaced, and a folder
    // whose turns are replaced. With the log replaced the name is the log's alone, with the turns
    // replaced the folder stays in it.
    const std::vector<Case> cases = {
        {{"--log", log, "--steps", steps, "--turns", turns},
         "recording " + log + " with the steps of " + steps + " and the turns of " + turns},
        {{"--data", d, "--log", log}, "recording " + log},
        {{"--data", d, "--turns", turns}, "recording in " + d + " with the turns of " + turns},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The index in the file name keeps a case from reading the JSON that an earlier case left
        // behind.
        std::vector<std::string> a = {"--headless", "--sequence", KEPT_SEQUENCE, "--summary-json",
                                      jsonFile("named" + std::to_string(i) + ".json")};
        a.insert(a.end(), c.args.begin(), c.args.end());
        const ProgramRun r = runProgram(a);
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        const std::vector<std::string> out = lines(r.out);
        EXPECT_NE(std::find(out.begin(), out.end(), "summary of " + c.name), out.end()) << r.out;
        EXPECT_EQ(read("named" + std::to_string(i) + ".json")["run"], c.name);
    }
}

TEST_F(SummaryJson, aSmoothedRunOnAnotherTruthGainsItsBlock) {
    ASSERT_EQ(smoothedOnRoute().status, 0) << smoothedOnRoute().err;
    const Json j = read("smoothed.json");
    EXPECT_EQ(j["truth"], "route");
    // Stops here if the block is null, since the lookups below need an object.
    ASSERT_TRUE(j["smoothed"].is_object()) << j.dump(2);
    for (const char* key : {"median", "p75", "p90", "p95", "max", "rms"})
        EXPECT_TRUE(j["smoothed"]["error_m"][key].is_number()) << key;
    // The smoothed block follows the line naming the smoother in the text.
    const std::vector<std::string> out = lines(smoothedOnRoute().out);
    const auto block = std::find_if(out.begin(), out.end(),
                                    [](const std::string& l) { return startsWith(l, "  smoothed:"); });
    ASSERT_NE(block, out.end());
    ASSERT_LT(block + 1, out.end());
    ASSERT_TRUE(startsWith(*(block + 1), "    error median:")) << *(block + 1);
    // The value starts at column 20: 4 spaces, the 13 characters of "error median:" and 3 more
    // spaces. stod stops at the unit.
    EXPECT_NEAR(j["smoothed"]["error_m"]["median"].get<double>(), std::stod(block[1].substr(20)), 0.0051);
    // The right storey is the fourth line of the block, after the median, the 75th percentile and
    // the maximum.
    EXPECT_NEAR(j["smoothed"]["right_storey_share"].get<double>() * 100, std::stod(block[4].substr(20)),
                0.051)
        << block[4];
}

} // namespace
