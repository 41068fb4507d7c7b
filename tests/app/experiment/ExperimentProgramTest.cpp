// The subcommands as the program runs them: their command-line errors, the
// report over the folders of several experiments, and a small experiment of
// real replays on shortened walks (two methods x two walks x two seeds).

#include "app/experiment/Report.h"
#include "tests/app/eval/ProgramRun.h"
#include "tests/support/ProjectVersion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ExperimentProgram, aBadSubcommandLineIsAUsageErrorAndABadFileARunError) {
    requireProgram();
    TempDir dir;
    // The file parses as TOML but has the wrong type for `walks`. The usage cases pass it too and
    // still expect status 2, so the command line must be checked before the file is read.
    const std::string bad = dir.write("bad.toml", "output = \"o\"\nwalks = 3\n");
    struct Case {
        std::vector<std::string> args;
        // 2 stands for a bad command line and 1 for an error met while carrying out a valid one.
        int status;
        std::string says;
    };
    // In "2:9" the column points at the value: in `walks = 3` the 3 is the ninth character. The
    // values with a newline would start a line of their own in a Slurm script, so they must be
    // refused, and the message shows the newline as \x0A to stay on one line.
    const std::vector<Case> cases = {
        {{"experiment"}, 2, "experiment: expected the experiment file: experiment FILE"},
        {{"report"}, 2, "report: expected at least one run folder: report FOLDER..."},
        {{"experiment", bad, "--jobs", "0"}, 2, "bad value '0' for --jobs"},
        {{"experiment", bad, "--frobnicate"}, 2, "unknown option '--frobnicate' for 'experiment'"},
        {{"experiment", bad, "--partition", "p"}, 2, "need --slurm"},
        {{"--headless", "experiment", bad}, 2, "option '--headless' belongs to the replay"},
        {{"experiment", bad}, 1, "error: " + bad + ":2:9: walks: expected at least one [[walks]] table"},
        {{"experiment", dir.getPath() + "/none.toml"}, 1, "error: cannot open the experiment file"},
        {{"report", dir.getPath()}, 1, "error: no runs (folders with a run.json) in '" + dir.getPath() + "'"},
        {{"experiment", bad, "--slurm", "--partition", "p\ntouch X"},
         2,
         "bad value 'p\\x0Atouch X' for --partition: expected a Slurm partition name"},
        {{"experiment", bad, "--slurm", "--partition", "a b"}, 2, "bad value 'a b' for --partition"},
        {{"experiment", bad, "--slurm", "--time", "10:00\n#SBATCH --wrap=x"},
         2,
         "bad value '10:00\\x0A#SBATCH --wrap=x' for --time: expected a Slurm time limit"},
        {{"experiment", bad, "--slurm", "--time", "1;x"}, 2, "bad value '1;x' for --time"},
        {{"experiment", bad, "--max-runs", "0"},
         2,
         "bad value '0' for --max-runs: expected at least one run"},
        {{"experiment", bad, "--max-runs", "-1"}, 2, "bad value '-1' for --max-runs"},
        {{"experiment", dir.getPath() + "/x\ny.toml"},
         2,
         "experiment: the experiment file name '" + dir.getPath() + "/x\\x0Ay.toml' has a control character"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runProgram(c.args);
        EXPECT_EQ(r.status, c.status) << c.says;
        // `says` needs to be only a part of the message, so a case may stop at the words that
        // matter to it.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The usage text is checked for status 2 only.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("Usage: orvel-eval [OPTION]..."), std::string::npos) << r.err;
        }
    }
}

TEST(ExperimentProgram, eachSubcommandHasItsOwnHelp) {
    requireProgram();
    struct Case {
        std::vector<std::string> args;
        std::string usage;
        std::vector<std::string> names;
    };
    const std::string experiment = "Usage: orvel-eval experiment FILE [OPTION]...\n";
    const std::string report = "Usage: orvel-eval report FOLDER... [OPTION]...\n";
    // The entry for the default pins the line break and indentation of the help text, so moving
    // the help's columns breaks it. The number comes from MAX_RUNS and follows a change of the
    // limit.
    const std::vector<std::string> experimentOptions = {
        "--jobs",
        "--rerun-failed",
        "--max-runs N",
        "(default\n                         " + std::to_string(ExperimentFile::MAX_RUNS) + ")",
        "--slurm",
        "--partition",
        "--time",
        "--cpus"};
    // Help must win wherever it stands: before the subcommand, after it, or behind other
    // arguments. The files and folders named here are not created, so a call that tried to open
    // them would fail instead of printing help.
    const std::vector<Case> cases = {
        {{"experiment", "--help"}, experiment, experimentOptions},
        {{"experiment", "-h"}, experiment, experimentOptions},
        {{"experiment", "x.toml", "--jobs", "2", "--help"}, experiment, experimentOptions},
        {{"--help", "experiment"}, experiment, experimentOptions},
        {{"report", "--help"}, report, {"--out DIR"}},
        {{"report", "a", "b", "-h"}, report, {"--out DIR"}},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runProgram(c.args);
        EXPECT_EQ(r.status, 0) << c.args.front() << " " << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.err, "");
        // rfind from position 0 can match only at the start, so this checks that the output begins
        // with the usage line.
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
        for (const std::string& n : c.names)
            EXPECT_NE(r.out.find(n), std::string::npos) << n << "\n" << r.out;
        // The options of the replay must not leak into the help of a subcommand.
        EXPECT_EQ(r.out.find("--headless"), std::string::npos) << r.out;
    }
}

// What an experiment file or its command line may not do: each ends before a folder is made.
TEST(ExperimentProgram, anUnsafeOrOversizedExperimentMakesNothing) {
    requireProgram();
    TempDir dir;
    // This file would appear if the newline in the first case's output name let the `touch` behind
    // it run as a shell command.
    const std::string mark = dir.getPath() + "/MARK";
    const std::string walk = "[[walks]]\ndata = \".\"\nsequence = \"1\"\n";
    struct Case {
        std::string text;
        std::vector<std::string> options;
        std::string says;
    };
    // Columns point at the offending value: the quote after `output = ` is character 10, and
    // "path7" starts at character 19 of its line. The third case has 1 walk, 10 x 10 x 10 = 1000
    // grid points and 10000 seeds, so 10000000 runs. The fourth has 1 walk, 2 methods and 2 seeds:
    // 4 runs against a limit of 3.
    const std::vector<Case> cases = {
        {"output = \"o\\ntouch " + mark + "\\n#\"\n" + walk + "[[methods]]\n",
         {"--slurm"},
         ":1:10: output: expected the output folder without control characters"},
        {"output = \"o x\"\n" + walk + "[[methods]]\n",
         {"--slurm"},
         ":1:10: output: the output folder '" + dir.getPath() + "/o x' cannot stand in the Slurm script's"},
        {"output = \"o\"\nseeds = 10000\n" + walk +
             "[[methods]]\ngrid.filter.particles = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]\n"
             "grid.wifi.exponent = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]\n"
             "grid.wifi.sigma_db = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]\n",
         {"--slurm"},
         ": the experiment makes 10000000 runs (walks x grid points of its methods x seeds = 1 x 1000 x "
         "10000), "
         "more than the 100000 allowed; check its seeds and grids, or allow them with --max-runs 10000000"},
        {"output = \"o\"\nseeds = 2\n" + walk + "[[methods]]\n[[methods]]\nname = \"b\"\n",
         {"--max-runs", "3"},
         ": the experiment makes 4 runs"},
        {"output = \"o\"\n[[walks]]\nnames = [\"path1\", \"path7\"]\n[[methods]]\n",
         {},
         ":3:19: names: the site './measurements/bergwerk/site.toml' has no walk 'path7'; expected one of "
         "path1"},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same x.toml, which keeps the folder at exactly one entry for
        // the count below.
        const std::string file = dir.write("x.toml", c.text);
        std::vector<std::string> args = {"experiment", file};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.status, 1) << c.says;
        // `says` starts with the colon that follows the file's path, so the position is checked
        // together with the file it belongs to.
        EXPECT_NE(r.err.find("error: " + file + c.says), std::string::npos)
            << r.err << "\nexpected: " << c.says;
        // The one entry is x.toml; an output folder would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.getPath()), {}), 1) << c.says;
        EXPECT_FALSE(std::filesystem::exists(mark));
    }

    // At the limit the runs are made.
    const std::string file = dir.write("x.toml", "output = \"o\"\nseeds = 2\n" + walk +
                                                     "[[methods]]\n[[methods]]\nname = \"b\"\n");
    // 1 walk x 2 methods x 2 seeds gives 4 runs, equal to --max-runs: the limit is inclusive. With
    // --slurm the test looks for the prepared run folders and the script, not for results.
    const ProgramRun r = runProgram({"experiment", file, "--max-runs", "4", "--slurm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.getPath() + "/o/runs"), {}), 4);
    EXPECT_TRUE(std::filesystem::exists(dir.getPath() + "/o/slurm-array.sh"));
}

// A run folder as the runner leaves it, with a summary in the replay's format.
void writeRun(const TempDir& dir, const std::string& name, const std::string& method, const int seed,
              const double p75_m, const std::string& status = "ok") {
    const std::string d = dir.getPath() + "/runs/" + name;
    std::filesystem::create_directories(d);
    dir.write("runs/" + name + "/run.json",
              "{\"name\": \"" + name + "\", \"walk\": \"path1\", \"method\": \"" + method +
                  "\", \"sets\": [], \"seed\": " + std::to_string(seed) + "}\n");
    // The median is 1.0 in every run and p90 is null, so tests can tell a constant metric, a
    // varying one and a missing one apart. The summary is written even when `status` is a failure.
    dir.write("runs/" + name + "/summary.json",
              "{\"run\": \"r\", \"method\": {\"name\": \"" + method +
                  "\", \"hash\": \"1a2b\"}, \"updates\": 4, \"scored\": 3, \"incomplete\": false, "
                  "\"error_m\": {\"median\": 1.0, \"p75\": " +
                  std::to_string(p75_m) +
                  ", \"p90\": null}, \"smoothed\": null, \"real_time_factor\": 40.0}\n");
    // Three errors match the "scored" count of 3, and the leading comment line has to be skipped
    // by whoever reads the columns.
    dir.write("runs/" + name + "/updates.csv", "# method: x\nupdate,err_cm\n1,100\n2,150\n3,200\n");
    dir.write("runs/" + name + "/status", status + "\n");
}

TEST(ExperimentProgram, theReportCollectsTheRunsOfSeveralExperiments) {
    requireProgram();
    TempDir one, two, out;
    // Both methods run on path1 with seeds 0 and 1, so the report can pair them across the two
    // experiments. Seed 1 of b is marked as failed and leaves seed 0 as the only pair.
    writeRun(one, "a0", "a", 0, 2.0);
    writeRun(one, "a1", "a", 1, 3.0);
    writeRun(two, "b0", "b", 0, 1.5);
    writeRun(two, "b1", "b", 1, 4.0, "failed: exit status 1");
    const ProgramRun r = runProgram({"report", one.getPath(), two.getPath(), "--out", out.getPath()});
    // A failed run is reported, and the status says not every run succeeded.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("4 runs, 1 failed or not run"), std::string::npos) << r.out;
    const std::vector<std::string> rows = lines(readFile(out.getPath() + "/runs.csv"));
    // A header and one row for each of the four runs.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0],
              "run,walk,method,sets,seed,status,updates,scored,incomplete,error_m.median,error_m.p75,"
              "error_m.p90,real_time_factor,stderr_tail");
    // The empty fields are the run's sets, the null p90 and the tail of stderr. The 2.000000 that
    // to_string put into the summary comes back as plain 2.
    EXPECT_EQ(rows[1], "a0,path1,a,,0,ok,4,3,0,1,2,,40,");
    // All eight columns after the status are empty although writeRun gave this run a summary: the
    // numbers of a failed run must not reach the table.
    EXPECT_EQ(rows[4], "b1,path1,b,,1,failed: exit status 1,,,,,,,,");
    const std::string md = readFile(out.getPath() + "/report.md");
    EXPECT_NE(md.find("\n\nWritten by orvel-eval " + projectVersion() + ".\n\n"), std::string::npos) << md;
    // For p75 the values 2.0 and 3.0 have the mean 2.50 and the sample deviation sqrt(0.5) = 0.71;
    // dividing by n instead of n - 1 would give 0.50. The medians are equal, hence 1.00 ± 0.00.
    EXPECT_NE(md.find("| a | path1 | 2/2 | 1.00 ± 0.00 | 2.50 ± 0.71 |"), std::string::npos) << md;
    // Only seed 0 succeeded for both methods, so there is one pair and the difference of b from a
    // is 1.5 - 2.0 = -0.50. Counting the failed 4.0 would change both numbers.
    EXPECT_NE(md.find("| b | path1 | 1 | -0.50 |"), std::string::npos) << md;
    // With --out the folders being read get no report of their own.
    EXPECT_FALSE(std::filesystem::exists(one.getPath() + "/report.md"));
}

// The program is asked through its own help text; the test below needs the summary that each
// replay writes.
bool programWritesSummaries() {
    return runProgram({"--help"}).out.find("--summary-json") != std::string::npos;
}

TEST(ExperimentProgram, aSmallExperimentRunsResumesAndReports) {
    requireProgram();
    if (!programWritesSummaries()) GTEST_SKIP() << "the replay has no --summary-json yet";
    TempDir dir;
    writeShortenedPath1(dir, "long");
    writeShortenedPath1(dir.getPath() + "/short", 15);
    // The site is given by its full path in the source tree because the other paths in the
    // experiment file are relative to the temporary folder.
    const std::string site = SOURCE_DIR + "/measurements/bergwerk/site.toml";
    const std::string file =
        dir.write("x.toml", "output = \"out\"\nseeds = 2\n"
                            "[[walks]]\nsite = \"" +
                                site + "\"\ndata = \"long\"\nsequence = \"" + KEPT_SEQUENCE +
                                "\"\n[[walks]]\nsite = \"" + site +
                                "\"\ndata = \"short\"\nsequence = \"29,29\"\n"
                                "[[methods]]\nname = \"few\"\ngrid.filter.particles = 300\n"
                                "[[methods]]\nname = \"systematic\"\n"
                                "grid.filter.particles = 300\n"
                                "grid.resampling.scheme = \"systematic\"\n");
    // 2 walks x 2 methods x 2 seeds make 8 runs. A grid key with a single value adds no further
    // points, so each method counts once.
    const ProgramRun r = runProgram({"experiment", file, "--jobs", "4"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The runs are collected again from the folders on disk, so the checks rest on what was left
    // there and not on what the program printed.
    const std::vector<ReportRun> runs = Report::collect({dir.getPath() + "/out"});
    ASSERT_EQ(runs.size(), 8u);
    for (const ReportRun& run : runs) {
        EXPECT_TRUE(run.ok()) << run.name << ": " << run.status;
        // The summary's p75 lies between the order statistics of the run's own CSV.
        std::vector<double> e = Report::errors_m(run.folder);
        ASSERT_FALSE(e.empty()) << run.name;
        std::sort(e.begin(), e.end());
        // The position of the 75% quantile among the sorted errors, usually between two of them:
        // 11 errors give 7.5, so p75 must lie between e[7] and e[8]. The bounds hold for any
        // interpolation between the two, and 0.01 m allows for rounding in the CSV. With a single
        // error the upper index is clamped to 0 and stays inside the vector.
        const double pos = 0.75 * static_cast<double>(e.size() - 1);
        EXPECT_GE(run.metric("error_m.p75"), e[static_cast<size_t>(pos)] - 0.01) << run.name;
        EXPECT_LE(run.metric("error_m.p75"), e[std::min(e.size() - 1, static_cast<size_t>(pos) + 1)] + 0.01)
            << run.name;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.getPath() + "/out/report.md"));

    // A killed run leaves no status: the next call runs it alone.
    const std::string killed = runs[3].folder;
    // Only the status is removed and the other results stay, so the missing status alone must be
    // what makes the run count as not done.
    std::filesystem::remove(killed + "/status");
    const ProgramRun again = runProgram({"experiment", file});
    EXPECT_EQ(again.status, 0) << again.err;
    // The 7 runs that kept their status must not be repeated; the message has to tell them from
    // the one that ran.
    EXPECT_NE(again.out.find("8 runs: 1 run now, 7 done before, 0 failed"), std::string::npos) << again.out;
    // The resumed run must have written its status again in the same folder.
    EXPECT_EQ(Runner::status(killed), "ok");
}

} // namespace
