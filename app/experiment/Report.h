#pragma once

// The comparison report of the runs in one or several experiments' output
// folders: runs.csv (one row per run with every figure of its summary.json),
// summary.csv (one row per method x walk: mean and sample standard deviation
// over the seeds), and report.md with the table, the cumulative error
// distribution of every method (cdf.png, from the runs' updates.csv), box
// plots of the per-run 75th percentile per method and walk (p75.png) and the
// paired comparison of every method against the first one, the truth the
// runs were scored against and the last lines of each failed run's error.
// Whatever comes from the runs (names, settings, error lines) is escaped: for
// a Markdown table in report.md, per RFC 4180 in the CSV files.

#include "app/experiment/Runner.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

struct ReportRun {
    std::string folder;
    std::string name;
    std::string walk;
    std::string method;
    std::vector<std::string> sets;
    int64_t seed = 0;
    std::string status;
    // The truth it was scored against, as its summary names it (or as the experiment asked for it).
    std::string truth;
    // The last lines of the stderr.txt of a failed run.
    std::vector<std::string> errorLines;
    // Every number of summary.json by its dotted key, in the file's order; NaN for null.
    std::vector<std::pair<std::string, double>> metrics;

    bool ok() const { return status == Runner::OK; }

    // A linear search where an unknown key and a null value look the same to the caller: both give
    // NaN.
    double metric(const std::string& key) const {
        for (const auto& [k, v] : metrics)
            if (k == key) return v;
        return std::numeric_limits<double>::quiet_NaN();
    }
};

// Mean and sample standard deviation of the finite values.
struct Spread {
    // Counts the finite values only, so it can be smaller than the number of values passed in.
    size_t n = 0;
    // Stays NaN when n is 0.
    double mean = std::numeric_limits<double>::quiet_NaN();
    // Stays NaN when n is below 2.
    double sd = std::numeric_limits<double>::quiet_NaN();

    static Spread of(const std::vector<double>& values);
};

// One method against the first on one walk: the differences of the 75th percentile over the shared seeds.
struct PairedWalk {
    std::string method;
    std::string walk;
    // Number of finite differences behind difference_m; paired() drops entries where it is 0.
    size_t seeds = 0;
    // The method's value minus the first method's, so a negative mean is a smaller error than the
    // first method's.
    Spread difference_m;
};

class Report {
public:
    static constexpr const char* P75 = "error_m.p75";
    // The files the report writes.
    static inline const std::vector<std::string> FILES = {"report.md", "runs.csv", "summary.csv", "cdf.png",
                                                          "p75.png"};
    // Of a failed run's stderr.txt: the lines shown, the longest shown whole.
    static constexpr size_t ERROR_LINES = 5;
    static constexpr size_t ERROR_LINE_LENGTH = 300;

    // Refuses, before anything is written, a report into `dir` that would
    // replace a file of the runs it reports on.
    static void check(const std::vector<ReportRun>& runs, const std::string& dir);

    // Every run below the folders `folders` (a folder with a run.json is a run).
    static std::vector<ReportRun> collect(const std::vector<std::string>& folders);

    static ReportRun readRun(const std::string& dir);

    // The last `n` lines of `file` that are not blank, each cut at
    // ERROR_LINE_LENGTH; only its end is read, however large it is.
    static std::vector<std::string> lastLines(const std::string& file, size_t n);

    // The err_cm column of a run's updates.csv, in metres.
    static std::vector<double> errors_m(const std::string& dir);

    // The metric keys of `runs`, in the order they first appear.
    static std::vector<std::string> metricKeys(const std::vector<ReportRun>& runs);

    // The methods and walks in the order they first appear.
    static std::vector<std::string> methods(const std::vector<ReportRun>& runs);
    static std::vector<std::string> walks(const std::vector<ReportRun>& runs);

    static Spread spread(const std::vector<ReportRun>& runs, const std::string& method,
                         const std::string& walk, const std::string& key);

    // Every method after the first against the first, walk by walk, over the seeds both ran.
    static std::vector<PairedWalk> paired(const std::vector<ReportRun>& runs);

    // Writes the report of `runs` into `dir`; the plots are drawn with the gnuplot at `gnuplot`.
    static void write(const std::vector<ReportRun>& runs, const std::string& dir, const std::string& gnuplot);

    static std::string markdown(const std::vector<ReportRun>& runs, bool plots);

    // `s` as it shows in Markdown, also in a table's cell: what Markdown
    // reads as markup or a cell's end is escaped, line ends and other control
    // characters are shown as escapes ("\n", "\x1b"), so that a name can
    // neither break the table nor hide text or colour a terminal that shows the file.
    static std::string text(const std::string& s);

    // The truths the runs were scored against, each with its count of runs when they differ.
    static std::string truths(const std::vector<ReportRun>& runs);

    // A number for the CSV files and the table; empty for NaN.
    static std::string number(double v, int decimals = -1);

    // One data block and one box per method and walk, at x = 1, 2, ...: a
    // factor column would make gnuplot spread the boxes at its own spacing
    // and label them itself, away from their points and names. A box takes
    // its method's colour in the error distribution's plot. The gnuplot
    // script of p75.png, writing `file`.
    static std::string boxScript(const std::vector<ReportRun>& runs, const std::string& file);
};
