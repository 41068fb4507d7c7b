// The runner, the report and the Slurm script on a stand-in for the replay:
// a small shell program that takes the replay's options and writes the
// per-update CSV and the summary a replay writes, with errors that follow
// from walk, method and seed, so that every figure of the report can be
// recomputed here. Marker files in a walk's folder make one run fail, crash
// or hang (until it is stopped; its process id is recorded in "slow-pids").

#include "app/experiment/Runner.h"
#include "Orvel/misc/gnuplot/Gnuplot.h"
#include "Orvel/os/Process.h"
#include "app/cli/Options.h"
#include "app/experiment/ExperimentProgram.h"
#include "app/experiment/Report.h"
#include "app/output/Interruption.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/support/ShellRun.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Errors of a run: three updates of base + 10 cm per seed + 0, 30 and 60 cm;
// the base is 100 cm on walk w1 and 200 cm on w2, 50 cm less for method b.
const char* const STAND_IN = R"sh(#!/bin/bash
csv= json= seed= data= method=defined truth=
while [ $# -gt 0 ]; do
  case $1 in
    --csv) csv=$2; shift ;;
    --summary-json) json=$2; shift ;;
    --data) data=$2; shift ;;
    --truth) truth=$2; shift ;;
    --method) method=$(basename "$2" .toml); shift ;;
    --set) case $2 in filter.seed=*) seed=${2#filter.seed=} ;; esac; shift ;;
    --print-method) echo "name = \"$method\""; exit 0 ;;
  esac
  shift
done
walk=$(basename "$data")
echo "$walk $method $seed" >>"$(dirname "$0")/calls"
[ -e "$data/slow" ] && { echo $$ >>"$(dirname "$0")/slow-pids"; exec sleep 30; }
[ -e "$data/fail-$method-$seed" ] && { printf 'note %s\n' 1 2 3 4 5 >&2; echo "error: $data: spoilt" >&2; exit 1; }
[ -e "$data/crash-$method-$seed" ] && kill -SEGV $$
base=100; [ "$walk" = w2 ] && base=200; [ "$method" = b ] && base=$((base - 50))
e0=$((base + 10 * seed))
echo "update,err_cm" >"$csv"
for d in 0 30 60; do echo "$d,$((e0 + d))" >>"$csv"; done
p75=$(awk "BEGIN { print ($e0 + 45) / 100 }")
max=$(awk "BEGIN { print ($e0 + 60) / 100 }")
echo "{\"run\": \"$walk\", ${truth:+\"truth\": \"$truth\", }\"error_m\": {\"p75\": $p75, \"max\": $max}, \"smoothed\": null}" >"$json"
)sh";

class RunnerTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string program;
    Experiment x;
    std::vector<ExperimentRun> runs;

    void SetUp() override {
        program = dir.write("replay", STAND_IN);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        for (const char* w : {"w1", "w2"}) std::filesystem::create_directories(dir.getPath() + "/" + w);
        dir.write("a.toml", "name = \"a\"\n");
        dir.write("b.toml", "name = \"b\"\n");
        x = twoByTwo("out", "w1", "w2", "seeds = [1, 2]\n");
        runs = ExperimentFile::runs(x);
        ASSERT_EQ(runs.size(), 8u);
    }

    // The methods a and b on the walks in the folders `walk1` and `walk2`.
    Experiment twoByTwo(const std::string& output, const std::string& walk1, const std::string& walk2,
                        const std::string& seeds) const {
        std::string text = "output = \"" + output + "\"\n" + seeds;
        for (const std::string& w : {walk1, walk2})
            text += "[[walks]]\ndata = \"" + w + "\"\nsequence = \"1,2\"\n";
        text += "[[methods]]\nfile = \"a.toml\"\n[[methods]]\nfile = \"b.toml\"\n";
        return ExperimentFile::parse(text, dir.getPath() + "/x.toml");
    }

    RunnerResult runAll(const bool rerunFailed = false) {
        RunnerSettings s;
        s.program = program;
        s.jobs = 3;
        s.rerunFailed = rerunFailed;
        return Runner::run(x, runs, s);
    }

    std::vector<std::string> calls() {
        std::vector<std::string> res;
        std::istringstream in(readFile(dir.getPath() + "/calls"));
        for (std::string l; std::getline(in, l);) res.push_back(l);
        std::filesystem::remove(dir.getPath() + "/calls");
        std::sort(res.begin(), res.end());
        return res;
    }

    std::string runDir(const std::string& walk, const std::string& method, const int seed) const {
        for (const ExperimentRun& r : runs)
            if (r.walk == walk && r.method == method && r.seed == seed) return Runner::folder(x, r);
        return "";
    }

    // The p75 of the report's runs.csv for one run.
    static double csvP75(const std::string& runsCsv, const std::string& name) {
        std::istringstream in(runsCsv);
        std::string header;
        std::getline(in, header);
        const std::vector<std::string> cols = cells(header);
        const size_t p75 = std::find(cols.begin(), cols.end(), "error_m.p75") - cols.begin();
        for (std::string l; std::getline(in, l);) {
            const std::vector<std::string> c = cells(l);
            if (c[0] == name) return c.at(p75).empty() ? NAN : std::stod(c.at(p75));
        }
        return -1;
    }

    // The runner in a process of its own, as the program runs it; it exits with the signal that
    // stopped it, or 100 on an error.
    pid_t startRunner() {
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                RunnerSettings s;
                s.program = program;
                s.jobs = 8;
                _exit(Runner::run(x, runs, s).signal);
            } catch (...) {
                _exit(100);
            }
        }
        return pid;
    }

    // The process ids of the hanging runs, once `n` of them have started.
    std::vector<pid_t> slowRuns(const size_t n) {
        std::vector<pid_t> res;
        for (int i = 0; i < 1000 && res.size() < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.clear();
            std::istringstream in(readFile(dir.getPath() + "/slow-pids"));
            for (pid_t p = 0; in >> p;) res.push_back(p);
        }
        return res;
    }

    // Waits up to 10 s for every run of `walk` to have the status `st`.
    bool waitForStatus(const std::string& walk, const std::string& st) {
        for (int i = 0; i < 1000; ++i) {
            bool all = true;
            for (const ExperimentRun& r : runs)
                all = all && (r.walk != walk || Runner::status(Runner::folder(x, r)) == st);
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Whether the process runs: neither gone nor a zombie.
    static bool alive(const pid_t pid) {
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z' &&
               stat[end + 2] != 'X';
    }

    static std::vector<std::string> cells(const std::string& line) {
        std::vector<std::string> res;
        std::istringstream in(line);
        for (std::string c; std::getline(in, c, ',');) res.push_back(c);
        if (!line.empty() && line.back() == ',') res.push_back("");
        return res;
    }
};

TEST_F(RunnerTest, everyRunWritesItsFolderAndAFailureIsRecordedWhileTheOthersComplete) {
    dir.write("w2/fail-b-1", "");
    dir.write("w1/crash-a-2", "");
    const RunnerResult r = runAll();
    EXPECT_EQ(r.total, 8u);
    EXPECT_EQ(r.ran, 8u);
    EXPECT_EQ(r.failed, 2u);
    EXPECT_EQ(calls().size(), 8u);

    for (const ExperimentRun& run : runs) {
        const std::string d = Runner::folder(x, run);
        for (const char* f : {"run.json", "command.txt", "method.toml", "stderr.txt", "status"})
            EXPECT_TRUE(std::filesystem::exists(d + "/" + f)) << d << "/" << f;
        EXPECT_EQ(readFile(d + "/command.txt"), Runner::shellLine(Runner::command(program, run, d)) + "\n");
        EXPECT_EQ(readFile(d + "/method.toml"), "name = \"" + run.method + "\"\n");
    }
    EXPECT_EQ(Runner::status(runDir("w2", "b", 1)), "failed: exit status 1");
    EXPECT_NE(readFile(runDir("w2", "b", 1) + "/stderr.txt").find("spoilt"), std::string::npos);
    EXPECT_EQ(Runner::status(runDir("w1", "a", 2)), "failed: killed by signal 11");
    EXPECT_EQ(Runner::status(runDir("w1", "a", 1)), "ok");
    EXPECT_TRUE(std::filesystem::exists(runDir("w1", "a", 1) + "/updates.csv"));

    // Failed runs stay failed until asked for; then only they run.
    EXPECT_EQ(runAll().ran, 0u);
    EXPECT_TRUE(calls().empty());
    std::filesystem::remove(dir.getPath() + "/w2/fail-b-1");
    std::filesystem::remove(dir.getPath() + "/w1/crash-a-2");
    const RunnerResult again = runAll(true);
    EXPECT_EQ(again.ran, 2u);
    EXPECT_EQ(again.failed, 0u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"w1 a 2", "w2 b 1"}));
}

TEST_F(RunnerTest, aRunStoppedWhileItRanRunsAgainAndCompleteOnesAreKept) {
    ASSERT_EQ(runAll().failed, 0u);
    calls();
    // What a killed run leaves: no status, a part of its CSV.
    const std::string killed = runDir("w2", "a", 2);
    std::filesystem::remove(killed + "/status");
    std::filesystem::resize_file(killed + "/updates.csv", 5);
    const std::string before = readFile(runDir("w1", "b", 1) + "/updates.csv");

    const RunnerResult r = runAll();
    EXPECT_EQ(r.skipped, 7u);
    EXPECT_EQ(r.ran, 1u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"w2 a 2"}));
    EXPECT_EQ(Runner::status(killed), "ok");
    EXPECT_EQ(Report::errors_m(killed), (std::vector<double>{2.2, 2.5, 2.8}));
    EXPECT_EQ(readFile(runDir("w1", "b", 1) + "/updates.csv"), before);
}

// The runner stopped by a signal stops its runs with it: by SIGINT, SIGTERM
// or SIGHUP it stops them itself, by SIGKILL the kernel does. While it runs a
// second experiment on the folder is refused, naming it; afterwards the runs
// it stopped, which have no status, run on the next call.
TEST_F(RunnerTest, aStoppedExperimentLeavesNoRunBehindAndItsStoppedRunsRunOnResume) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        const std::string name = Interruption::name(sig);
        std::filesystem::remove_all(x.output);
        std::filesystem::remove(dir.getPath() + "/slow-pids");
        dir.write("w1/slow", "");
        const pid_t runner = startRunner();
        const std::vector<pid_t> slow = slowRuns(4);
        ASSERT_EQ(slow.size(), 4u) << name;
        ASSERT_TRUE(waitForStatus("w2", "ok")) << name;

        const std::string refused = thrown([&] { runAll(); });
        for (const std::string& part :
             {"the output folder '" + x.output + "' is in use by another experiment: pid " +
                  std::to_string(runner) + ", host " + host + ", started ",
              std::string(", command "), "'" + x.output + "/" + Runner::LOCK + "'"})
            EXPECT_NE(refused.find(part), std::string::npos) << name << ": " << refused;

        kill(runner, sig);
        int ws = 0;
        ASSERT_EQ(waitpid(runner, &ws, 0), runner);
        if (sig == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(ws)) << name;
            // The kernel ends the runs, a moment after the runner.
            for (int i = 0; i < 500 && std::any_of(slow.begin(), slow.end(), alive); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == sig) << name << ": wait status " << ws;
        }
        for (const pid_t p : slow) EXPECT_FALSE(alive(p)) << name << ": run " << p << " outlived the runner";
        for (const ExperimentRun& r : runs)
            EXPECT_EQ(Runner::status(Runner::folder(x, r)), r.walk == "w1" ? "" : "ok")
                << name << " " << r.name;

        std::filesystem::remove(dir.getPath() + "/w1/slow");
        calls();
        const RunnerResult again = runAll();
        EXPECT_EQ(again.ran, 4u) << name;
        EXPECT_EQ(again.skipped, 4u) << name;
        EXPECT_EQ(calls(), (std::vector<std::string>{"w1 a 1", "w1 a 2", "w1 b 1", "w1 b 2"})) << name;
    }
}

// One record per line of an RFC 4180 CSV text, each a list of its fields.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = records.back().back();
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\n') {
            records.emplace_back(1);
        } else {
            field += c;
        }
    }
    if (records.back().size() == 1 && records.back().front().empty()) records.pop_back();
    return records;
}

TEST_F(RunnerTest, theReportNamesTheTruthAndShowsTheLastErrorLinesOfEachFailedRun) {
    x.truth = "route";
    runs = ExperimentFile::runs(x);
    dir.write("w2/fail-b-1", "");
    dir.write("w1/crash-a-2", "");
    runAll();
    TempDir out;
    Report::write(Report::collect({x.output}), out.getPath(), "");
    const std::string md = readFile(out.getPath() + "/report.md");
    EXPECT_NE(md.find("\nTruth scored against: route (every run).\n"), std::string::npos) << md;
    const std::string spoilt = "error: " + dir.getPath() + "/w2: spoilt";
    EXPECT_NE(md.find("\n## Failed runs\n\n| run | status | last lines of stderr.txt |\n|---|---|---|\n"
                      "| w1--a--seed2 | failed: killed by signal 11 |  |\n"
                      "| w2--b--seed1 | failed: exit status 1 | note 2<br>note 3<br>note 4<br>note 5<br>" +
                      spoilt + " |\n"),
              std::string::npos)
        << md;

    const std::vector<std::vector<std::string>> rows = parseCsv(readFile(out.getPath() + "/runs.csv"));
    ASSERT_EQ(rows.size(), 9u);
    ASSERT_EQ(rows[0].back(), "stderr_tail");
    for (const std::vector<std::string>& row : rows) {
        ASSERT_EQ(row.size(), rows[0].size());
        const std::string tail = row[0] == "w2--b--seed1" ? "note 2\nnote 3\nnote 4\nnote 5\n" + spoilt : "";
        if (row != rows[0]) {
            EXPECT_EQ(row.back(), tail) << row[0];
        }
    }
}

// Names, settings, statuses and error lines reach report.md escaped for a
// Markdown table, and the CSV files quoted so that a reader gets them back.
TEST(ReportText, whatComesFromTheRunsCannotBreakTheTablesOrReachATerminal) {
    struct Case {
        std::string raw;
        std::string markdown;
    };
    const std::vector<Case> cases = {
        {"a|b", "a\\|b"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"\x1b[31mred\x1b[0m", "\\x1b\\[31mred\\x1b\\[0m"},
        {"back\\slash|", "back\\\\slash\\|"},
        {"csi\xc2\x9b"
         "2J tab\t",
         "csi\\u009b2J tab\\t"},
        {"<b>bold</b> *x* _y_ `z`", "\\<b\\>bold\\</b\\> \\*x\\* \\_y\\_ \\`z\\`"},
        {"comma, \"quote\"", "comma, \"quote\""},
        {"plain ü × 1.5", "plain ü × 1.5"},
    };
    std::vector<ReportRun> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(Report::text(cases[i].raw), cases[i].markdown) << i;
        for (const bool ok : {true, false}) {
            ReportRun r;
            r.name = cases[i].raw + (ok ? "" : "!");
            r.walk = cases[i].raw;
            r.method = ok ? "first" : cases[i].raw;
            r.sets = {cases[i].raw};
            r.status = ok ? Runner::OK : "failed: " + cases[i].raw;
            r.truth = cases[i].raw;
            if (ok)
                r.metrics = {{Report::P75, 1.0 + static_cast<double>(i)}, {cases[i].raw, 2.0}};
            else
                r.errorLines = {cases[i].raw, "second " + cases[i].raw};
            runs.push_back(r);
        }
    }
    TempDir out;
    Report::write(runs, out.getPath(), "");
    const std::string md = readFile(out.getPath() + "/report.md");
    for (size_t i = 0; i < md.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(md[i]);
        ASSERT_FALSE((c < 0x20 && c != '\n') || c == 0x7f) << "control character " << int(c) << " at " << i;
        ASSERT_FALSE(c == 0xc2 && i + 1 < md.size() && (static_cast<unsigned char>(md[i + 1]) & 0xe0) == 0x80)
            << "C1 control character at " << i;
    }
    // Every row of a table has the cells of its header: no '|' of a name ends a cell.
    size_t rows = 0;
    size_t headerCells = 0;
    std::istringstream in(md);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != '|') {
            headerCells = 0;
            continue;
        }
        size_t cellEnds = 0;
        for (size_t i = 0, backslashes = 0; i < line.size(); ++i) {
            if (line[i] == '|' && backslashes % 2 == 0) ++cellEnds;
            backslashes = line[i] == '\\' ? backslashes + 1 : 0;
        }
        if (headerCells == 0) headerCells = cellEnds;
        EXPECT_EQ(cellEnds, headerCells) << line;
        ++rows;
    }
    // The table (header, rule, one row per method and walk), the paired comparison (no seed in common), the
    // failed runs.
    EXPECT_EQ(rows, (2 + 2 * cases.size()) + 2 + (2 + cases.size())) << md;
    for (const Case& c : cases) {
        EXPECT_NE(md.find("| " + c.markdown + "! | failed: " + c.markdown + " | " + c.markdown +
                          "<br>second " + c.markdown + " |"),
                  std::string::npos)
            << c.markdown << "\n"
            << md;
    }

    const std::vector<std::vector<std::string>> csv = parseCsv(readFile(out.getPath() + "/runs.csv"));
    ASSERT_EQ(csv.size(), runs.size() + 1);
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(csv[i + 1].size(), csv[0].size()) << i;
        EXPECT_EQ(csv[i + 1][0], runs[i].name);
        EXPECT_EQ(csv[i + 1][1], runs[i].walk);
        EXPECT_EQ(csv[i + 1][5], runs[i].status);
        EXPECT_EQ(csv[i + 1].back(),
                  runs[i].ok() ? "" : runs[i].errorLines[0] + "\n" + runs[i].errorLines[1]);
    }
    for (size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(csv[0][7 + k], cases[k].raw);
    const std::vector<std::vector<std::string>> summary = parseCsv(readFile(out.getPath() + "/summary.csv"));
    for (const std::vector<std::string>& row : summary) EXPECT_EQ(row.size(), summary[0].size()) << row[0];
}

TEST(ReportText, theTruthLineNamesEachTruthWithItsRunsWhenTheyDiffer) {
    struct Case {
        std::vector<std::string> truths;
        std::string says;
    };
    for (const Case& c : {Case{{"route", "route"}, "route (every run)"},
                          Case{{"defined", "route", "route"}, "defined (1 run), route (2 runs)"},
                          Case{{"", "/t/truth.csv"}, "not recorded (1 run), /t/truth.csv (1 run)"},
                          Case{{"a|b"}, "a\\|b (every run)"}}) {
        std::vector<ReportRun> runs;
        for (const std::string& t : c.truths) {
            runs.emplace_back();
            runs.back().truth = t;
        }
        EXPECT_EQ(Report::truths(runs), c.says);
    }
}

// "a b" and "a_b" once shared their folders: two runs at a time wrote the same files.
TEST_F(RunnerTest, walksWhoseNamesDifferOnlyInReplacedCharactersKeepFoldersOfTheirOwn) {
    for (const char* w : {"a b", "a_b"}) std::filesystem::create_directories(dir.getPath() + "/" + w);
    const Experiment colliding = twoByTwo("both", "a b", "a_b", "");
    RunnerSettings s;
    s.program = program;
    s.jobs = 2;
    const RunnerResult r = Runner::run(colliding, ExperimentFile::runs(colliding), s);
    EXPECT_EQ(r.ran, 4u);
    EXPECT_EQ(r.failed, 0u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a b a 0", "a b b 0", "a_b a 0", "a_b b 0"}));
    const std::vector<ReportRun> found = Report::collect({colliding.output});
    ASSERT_EQ(found.size(), 4u);
    std::set<std::pair<std::string, std::string>> walkAndMethod;
    for (const ReportRun& run : found) {
        EXPECT_TRUE(run.ok()) << run.name;
        walkAndMethod.emplace(run.walk, run.method);
    }
    EXPECT_EQ(walkAndMethod.size(), 4u);
}

TEST_F(RunnerTest, theReportsFiguresFollowFromThePerRunFiles) {
    dir.write("w2/fail-b-2", "");
    runAll();
    const std::vector<ReportRun> found = Report::collect({x.output});
    ASSERT_EQ(found.size(), 8u);
    TempDir out;
    Report::write(found, out.getPath(),
                  Orvel::Process::isExecutable("/usr/bin/gnuplot") ? "/usr/bin/gnuplot" : "");

    // Every run's p75 in runs.csv is the 75th percentile of its updates.csv (linear between ranks).
    const std::string runsCsv = readFile(out.getPath() + "/runs.csv");
    for (const ExperimentRun& run : runs) {
        const std::string d = Runner::folder(x, run);
        if (Runner::status(d) != "ok") {
            EXPECT_TRUE(std::isnan(csvP75(runsCsv, run.name))) << run.name;
            continue;
        }
        std::vector<double> e = Report::errors_m(d);
        std::sort(e.begin(), e.end());
        const double pos = 0.75 * static_cast<double>(e.size() - 1);
        const size_t lo = static_cast<size_t>(pos);
        const double p75 =
            e[lo] + (pos - static_cast<double>(lo)) * (e[std::min(lo + 1, e.size() - 1)] - e[lo]);
        EXPECT_NEAR(csvP75(runsCsv, run.name), p75, 1e-9) << run.name;
    }

    // summary.csv: mean and sample sd over the seeds; b on w2 has one seed left.
    const std::string summary = readFile(out.getPath() + "/summary.csv");
    EXPECT_NE(summary.find("method,walk,runs,failed,error_m.p75_mean,error_m.p75_sd,error_m.max_mean"),
              std::string::npos)
        << summary;
    // a on w1: p75 1.55 and 1.65.
    EXPECT_NE(summary.find("\na,w1,2,0,1.6,0.07071067812,"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\nb,w2,2,1,2.05,,"), std::string::npos) << summary;

    // b is 50 cm better than a on every walk and seed.
    const std::vector<PairedWalk> paired = Report::paired(found);
    ASSERT_EQ(paired.size(), 2u);
    for (const PairedWalk& p : paired) {
        EXPECT_EQ(p.method, "b");
        EXPECT_NEAR(p.difference_m.mean, -0.5, 1e-9);
    }
    EXPECT_EQ(paired[0].seeds, 2u);
    EXPECT_EQ(paired[1].seeds, 1u);
    const std::string md = readFile(out.getPath() + "/report.md");
    EXPECT_NE(md.find("| a | w1 | 2/2 |  | 1.60 ± 0.07 |"), std::string::npos) << md;
    EXPECT_NE(md.find("- b: better than a on 2 of 2 walks (100 %)"), std::string::npos) << md;
    if (Orvel::Process::isExecutable("/usr/bin/gnuplot")) {
        EXPECT_GT(std::filesystem::file_size(out.getPath() + "/cdf.png"), 1000u);
        EXPECT_GT(std::filesystem::file_size(out.getPath() + "/p75.png"), 1000u);
    }
}

TEST_F(RunnerTest, theSlurmScriptsTasksDoWhatTheRunnerDoes) {
    Options o;
    o.slurm = true;
    o.partition = "short";
    o.slurmTime = "00:10:00";
    o.cpus = 2;
    Runner::prepare(x, runs, program);
    const std::string script = dir.write("array.sh", ExperimentProgram::slurmScript(x, runs, program, o));
    const std::string text = readFile(script);
    for (const char* line : {"#SBATCH --array=0-7\n", "#SBATCH --cpus-per-task=2\n",
                             "#SBATCH --partition=short\n", "#SBATCH --time=00:10:00\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Every task runs exactly the command the runner records.
    for (const ExperimentRun& run : runs) {
        const std::string d = Runner::folder(x, run);
        std::string line = readFile(d + "/command.txt");
        line.pop_back();
        EXPECT_NE(text.find("  replay=(" + line + ")\n"), std::string::npos) << line;
    }

    dir.write("w1/fail-a-1", "");
    // Without Slurm: the array's tasks through GNU parallel, or one after the other.
    const bool parallel = runShell("command -v parallel").first == 0;
    const std::string tasks =
        parallel ? "parallel -j 4 'SLURM_ARRAY_TASK_ID={} bash " + script + "' ::: 0 1 2 3 4 5 6 7"
                 : "for i in 0 1 2 3 4 5 6 7; do SLURM_ARRAY_TASK_ID=$i bash " + script + "; done";
    runShell(tasks);
    EXPECT_EQ(calls().size(), 8u);
    const std::vector<ReportRun> found = Report::collect({x.output});
    size_t ok = 0;
    for (const ReportRun& r : found) ok += r.ok() ? 1 : 0;
    EXPECT_EQ(ok, 7u);
    EXPECT_EQ(Runner::status(runDir("w1", "a", 1)), "failed: exit status 1");
    for (const ReportRun& r : found) {
        if (r.walk == "w1" && r.method == "b" && r.seed == 1) {
            EXPECT_NEAR(r.metric("error_m.p75"), 1.05, 1e-9);
        }
    }
    EXPECT_EQ(readFile(runDir("w2", "b", 2) + "/method.toml"), "name = \"b\"\n");

    // A task of a complete run does nothing; one past the array refuses.
    EXPECT_EQ(runShell("SLURM_ARRAY_TASK_ID=7 bash " + script).first, 0);
    EXPECT_TRUE(calls().empty());
    const auto [rc, says] = runShell("SLURM_ARRAY_TASK_ID=8 bash " + script);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(says.find("no run for array task 8"), std::string::npos) << says;
}

} // namespace

// Every box of p75.png stands at the x of its own points and of the tic that
// names its method and walk, for every method and walk; a method keeps one
// colour on every walk. (gnuplot's factor column once drew box k at 2k - 1,
// away from its points, and replaced the names by numbers.)
TEST(ReportPlot, eachBoxStandsWithItsPointsAtTheTicOfItsMethodAndWalk) {
    const auto run = [](const std::string& method, const std::string& walk, const double p75) {
        ReportRun r;
        r.method = method;
        r.walk = walk;
        r.status = Runner::OK;
        r.metrics = {{Report::P75, p75}};
        return r;
    };
    const std::vector<ReportRun> runs = {run("a", "w1", 1.5),  run("b", "w1", 10.5), run("a", "w1", 2.5),
                                         run("a", "w2", 20.5), run("b", "w2", 30.5), run("b", "w2", 31.5)};
    const std::string script = Report::boxScript(runs, "/tmp/p75.png");
    struct Group {
        int x;
        std::string name;
        std::string values;
        int colour;
    };
    for (const Group& g : {Group{1, "a / w1", "1.5\n2.5\n", 1}, Group{2, "b / w1", "10.5\n", 2},
                           Group{3, "a / w2", "20.5\n", 1}, Group{4, "b / w2", "30.5\n31.5\n", 2}}) {
        const std::string x = std::to_string(g.x);
        EXPECT_NE(script.find("$p75_" + x + " << EOD\n" + g.values + "EOD\n"), std::string::npos) << script;
        EXPECT_NE(script.find("$p75_" + x + " using (" + x + "):1:(0.5) with boxplot lc " +
                              std::to_string(g.colour) + ","),
                  std::string::npos)
            << script;
        EXPECT_NE(script.find("$p75_" + x + " using (" + x + "):1 with points"), std::string::npos) << script;
        EXPECT_NE(script.find("'" + g.name + "' " + x), std::string::npos) << script;
    }
    if (Orvel::Process::isExecutable("/usr/bin/gnuplot")) {
        TempDir dir;
        const std::string png = dir.getPath() + "/p75.png";
        Orvel::Gnuplot gp("/usr/bin/gnuplot", Orvel::Gnuplot::defaultSettings());
        gp << Report::boxScript(runs, png);
        gp.flush();
        const int status = gp.closeAndWait(60000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << gp.lastError();
        EXPECT_GT(std::filesystem::file_size(png), 1000u);
    }
}
