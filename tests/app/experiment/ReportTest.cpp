// The report's reading of a run folder: a run.json or summary.json it
// cannot take names the file and what was expected; and the figures' names,
// whatever they hold, stay one column each in runs.csv and summary.csv.

#include "app/experiment/Report.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/support/CsvRows.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A run.json the report accepts, so a test that uses it can only fail or vary through its
// summary.json.
const std::string RUN_JSON = R"({"name": "r", "walk": "w", "method": "m", "sets": [], "seed": 3})";

// A run folder in `dir` with the status "ok".
std::string runFolder(const TempDir& dir, const std::string& runJson, const std::string& summaryJson) {
    std::filesystem::create_directories(dir.getPath() + "/runs/r");
    dir.write("runs/r/run.json", runJson);
    dir.write("runs/r/summary.json", summaryJson);
    dir.write("runs/r/status", "ok\n");
    return dir.getPath() + "/runs/r";
}

TEST(Report, aRunFileItCannotTakeNamesTheFileAndWhatWasExpected) {
    struct Case {
        const char* what;
        std::string runJson;
        std::string summaryJson;
        // after the run folder
        std::string says;
    };
    // The upper bound is INT64_MAX. Each case appends the value as the message prints it, which
    // may differ from the file: 1e300 comes back as 1e+300.
    const std::string seedExpected = "/run.json: seed: expected a whole number from 0 to 9223372036854775807 "
                                     "(filter.seed), got ";
    // The seed goes in as bare JSON text, so a value no int64_t can hold, such as
    // 9223372036854775808, still reaches the parser as written.
    const auto withSeed = [](const std::string& seed) {
        return R"({"name": "r", "walk": "w", "method": "m", "sets": [], "seed": )" + seed + "}";
    };
    // -1e400 is valid JSON but lies beyond a double's range of about 1.8e308. The cut-off text has
    // nine characters, so its error is at column 10, just past the end.
    const std::vector<Case> cases = {
        {"a number beyond a double", RUN_JSON, R"({"error_m": {"p75": -1e400}})",
         "/summary.json: expected JSON of numbers a double holds: [json.exception.out_of_range.406] number "
         "overflow parsing '-1e400'"},
        {"no JSON", RUN_JSON, "{\"p75\": 1",
         "/summary.json:1:10: expected JSON: [json.exception.parse_error"},
        {"a seed beyond int64_t", withSeed("1e300"), "{}", seedExpected + "1e+300"},
        {"a fractional seed", withSeed("1.5"), "{}", seedExpected + "1.5"},
        {"a negative seed", withSeed("-1"), "{}", seedExpected + "-1"},
        {"a seed one above the largest", withSeed("9223372036854775808"), "{}",
         seedExpected + "9223372036854775808"},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string run = runFolder(dir, c.runJson, c.summaryJson);
        const std::string msg = thrown([&] { Report::readRun(run); });
        // With position 0, rfind matches only at the very start, so this is a prefix test: the
        // message may go on after the expected text.
        EXPECT_EQ(msg.rfind(run + c.says, 0), 0u) << c.what << "\n" << msg;
    }
    const TempDir dir;
    // The largest seed must come back exactly. Read through a double it would round up to
    // 9223372036854775808 and no longer fit.
    EXPECT_EQ(Report::readRun(runFolder(dir, withSeed("9223372036854775807"), "{}")).seed, INT64_MAX);
}

TEST(Report, aFiguresNameWithACommaQuoteOrLineEndIsOneColumn) {
    const TempDir dir;
    // In the raw string the backslashes are JSON escapes, so the parsed names hold a real quote,
    // carriage return and line feed. The nested g is joined to its parent by a dot.
    runFolder(dir, RUN_JSON, R"({"a,b": 1, "say \"x\"": 2, "c\rd": 3, "e\nf": {"g": 4}})");
    const std::string out = dir.getPath() + "/report";
    Report::write(Report::collect({dir.getPath()}), out, "");

    const CsvRows runs = csvRows(readFile(out + "/runs.csv"));
    ASSERT_FALSE(runs.open);
    ASSERT_EQ(runs.rows.size(), 2u);
    // The figures keep the order of summary.json between the fixed columns and stderr_tail;
    // sorted, the name with the carriage return would precede the one with the quotes.
    EXPECT_EQ(runs.rows[0], (std::vector<std::string>{"run", "walk", "method", "sets", "seed", "status",
                                                      "a,b", "say \"x\"", "c\rd", "e\nf.g", "stderr_tail"}));
    EXPECT_EQ(runs.rows[1], (std::vector<std::string>{"r", "w", "m", "", "3", "ok", "1", "2", "3", "4", ""}));

    const CsvRows summary = csvRows(readFile(out + "/summary.csv"));
    ASSERT_FALSE(summary.open);
    ASSERT_EQ(summary.rows.size(), 2u);
    // Each figure gives a mean and an sd column, so four fixed columns and four figures make
    // twelve. The suffix belongs to the name and must stay inside its field.
    EXPECT_EQ(summary.rows[0], (std::vector<std::string>{
                                   "method", "walk", "runs", "failed", "a,b_mean", "a,b_sd", "say \"x\"_mean",
                                   "say \"x\"_sd", "c\rd_mean", "c\rd_sd", "e\nf.g_mean", "e\nf.g_sd"}));
    EXPECT_EQ(summary.rows[1].size(), summary.rows[0].size());
    // Column 4 is the mean of "a,b"; over a single run it is that run's value.
    EXPECT_EQ(summary.rows[1][4], "1");
}

// A disk that fills while the report is written leaves the report of before
// whole, names the file, and leaves no temporary file behind.
TEST(Report, aWriteThatFailsLeavesTheFormerReportAsItWas) {
    const TempDir dir;
    runFolder(dir, RUN_JSON, R"({"error_m": {"p75": 1.5}})");
    const std::string out = dir.getPath() + "/report";
    std::filesystem::create_directories(out);
    // Each stream is a temporary that closes at the end of its statement, so the old contents are
    // on disk before the size limit starts.
    for (const char* f : {"runs.csv", "summary.csv", "report.md"}) std::ofstream(out + "/" + f) << "old\n";
    std::string msg;
    {
        // The header of runs.csv alone is longer than 16 bytes, so the first file already fails.
        // The limit's scope ends before the checks below.
        const FileSizeLimit full(16);
        msg = thrown([&] { Report::write(Report::collect({dir.getPath()}), out, ""); });
    }
    EXPECT_NE(msg.find("cannot write '" + out + "/runs.csv': writing the temporary file"), std::string::npos)
        << msg;
    // All three files are compared, since a failure on the first must not let the others be
    // replaced either.
    for (const char* f : {"runs.csv", "summary.csv", "report.md"}) {
        std::ifstream in(out + "/" + f);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\n") << f;
    }
    for (const auto& e : std::filesystem::directory_iterator(out))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

} // namespace
