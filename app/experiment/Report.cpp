/*
 * Gathers run folders into a list of runs and writes from it two CSV tables, a Markdown report
 * and, when gnuplot is available, two plots. Collecting reads each folder's description, status
 * and, for a successful run, its flattened summary; the writers work from that list, and only the
 * cumulative plot goes back to the per-update files. The order of the list matters: methods and
 * walks appear in the order they are first met, and the first method is the baseline of the paired
 * comparison. Failed runs count in the totals but not in the statistics.
 */
#include "app/experiment/Report.h"

#include "Orvel/fs/BoundedRead.h"
#include "Orvel/fs/JsonText.h"
#include "Orvel/fs/ReplacingWrite.h"
#include "Orvel/misc/gnuplot/Gnuplot.h"
#include "Orvel/misc/gnuplot/GnuplotString.h"
#include "Orvel/os/Process.h"
#include "Orvel/os/ProcessException.h"
#include "Orvel/string/String.h"
#include "app/Version.h"
#include "app/output/RunFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <sys/wait.h>

namespace {

// Keeps the order of first appearance instead of sorting: the values b, a, b give b, a. The
// baseline method and the order of rows, curves and boxes rest on this.
std::vector<std::string> ordered(const std::vector<ReportRun>& runs, std::string ReportRun::*field) {
    std::vector<std::string> res;
    for (const ReportRun& r : runs)
        if (std::find(res.begin(), res.end(), r.*field) == res.end()) res.push_back(r.*field);
    return res;
}

nlohmann::ordered_json readJson(const std::string& file) {
    return Orvel::JsonText::read<std::runtime_error>(
        file, "run's " + std::filesystem::path(file).filename().string());
}

// Turns nested objects into dotted keys, so {"error_m": {"p75": 1.5}, "done": true} gives
// error_m.p75 = 1.5 and done = 1. Strings and arrays are passed over, since a metric is one
// number.
void flatten(const nlohmann::ordered_json& j, const std::string& prefix,
             std::vector<std::pair<std::string, double>>& out) {
    if (!j.is_object()) return;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string key = prefix + it.key();
        if (it->is_object()) {
            flatten(*it, key + ".", out);
        } else if (it->is_number()) {
            out.emplace_back(key, it->get<double>());
        } else if (it->is_boolean()) {
            out.emplace_back(key, it->get<bool>() ? 1.0 : 0.0);
        } else if (it->is_null() && key.find("smoothed") == std::string::npos) {
            // A null keeps its key as NaN, so its column exists and the cell stays blank. Null
            // keys containing "smoothed" are dropped, and so add no column by themselves.
            out.emplace_back(key, std::numeric_limits<double>::quiet_NaN());
        }
    }
}

// Splits at commas without regard to quotes. An empty cell in the middle is kept, but getline
// yields none after a final comma: "a,,b" gives three cells and "a,b," two.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::string c;
    std::istringstream in(line);
    while (std::getline(in, c, ',')) cells.push_back(c);
    return cells;
}

// Matches the prefix because the reason follows it, as in "failed: exit status 2". A run that was
// never started is not ok, yet is not failed here either.
bool isFailed(const ReportRun& r) {
    return r.status.rfind("failed", 0) == 0;
}

// A CSV field (RFC 4180): quoted when it holds a comma, a quote, a line
// end or another control character, its quotes doubled; the text kept.
std::string cell(const std::string& s) {
    // The cast keeps UTF-8 bytes, negative where char is signed, from counting as control
    // characters.
    const bool plain = std::none_of(s.begin(), s.end(), [](const char c) {
        return c == ',' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (plain) return s;
    std::string q = "\"";
    for (const char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Whole or not at all: a full disk or a killed report leaves the file as it was.
void writeFile(const std::string& path, const std::string& text) {
    Orvel::writeFileReplacing<std::runtime_error>(path, text, "'" + path + "'");
}

// Builds one curve per method from the errors of all its successful runs pooled, so a run with
// more updates weighs more. Each value is paired with the share of values up to it: 4 sorted
// errors get 0.25, 0.5, 0.75 and 1.
std::string cdfScript(const std::vector<ReportRun>& runs, const std::string& file) {
    std::ostringstream s;
    s << std::setprecision(6);
    const std::vector<std::string> ms = Report::methods(runs);
    for (size_t m = 0; m < ms.size(); ++m) {
        std::vector<double> e;
        for (const ReportRun& r : runs) {
            if (!r.ok() || r.method != ms[m]) continue;
            const std::vector<double> more = Report::errors_m(r.folder);
            e.insert(e.end(), more.begin(), more.end());
        }
        std::sort(e.begin(), e.end());
        // The starting point 0 0 also keeps the data block from being empty when a method has no
        // successful run.
        s << "$cdf" << m << " << EOD\n0 0\n";
        for (size_t i = 0; i < e.size(); ++i)
            s << e[i] << ' ' << static_cast<double>(i + 1) / static_cast<double>(e.size()) << '\n';
        s << "EOD\n";
    }
    // With noenhanced, gnuplot prints underscores and carets in method names as they are instead
    // of as subscripts and superscripts.
    s << "set terminal pngcairo size 1000,650 noenhanced font 'Sans,11'\n"
      << "set output " << Orvel::GnuplotString::fileName(file, "the report's plot") << "\n"
      << "set title 'cumulative error distribution, every scored update of every run'\n"
      << "set xlabel 'error [m]'\nset ylabel 'share of updates'\nset yrange [0:1]\nset grid\n"
      << "set key bottom right\nplot ";
    for (size_t m = 0; m < ms.size(); ++m)
        s << (m == 0 ? "" : ", ") << "$cdf" << m << " using 1:2 with lines lw 2 title "
          << Orvel::GnuplotString::title(ms[m]);
    s << "\n";
    return s.str();
}

// Sends the whole script to one gnuplot process and waits for its end. Trouble while sending, a
// death by signal and a nonzero exit each become a runtime_error that names the plot.
void draw(const std::string& gnuplot, const std::string& script, const std::string& file) {
    const std::string failed = "gnuplot (" + gnuplot + ") could not draw '" + file + "'";
    Orvel::Gnuplot gp(gnuplot, Orvel::Gnuplot::defaultSettings());
    gp << script;
    try {
        gp.flush();
    } catch (const Orvel::ProcessException& e) {
        throw std::runtime_error(failed + ": " + e.what());
    }
    const int status = gp.closeAndWait(60000);
    // The status is a raw wait status, so WIFEXITED must hold before WEXITSTATUS means anything.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string last = gp.lastError();
        throw std::runtime_error(failed + ": gnuplot ended (" + Orvel::Process::describeStatus(status) + ")" +
                                 (last.empty() ? "" : ": " + last));
    }
}

} // namespace

// Passes over non-finite values in both loops, and n counts only the values used. The values 1, 2,
// 3 and NaN give n = 3, mean 2 and sd 1.
Spread Spread::of(const std::vector<double>& values) {
    Spread s;
    double sum = 0;
    for (const double v : values)
        if (std::isfinite(v)) sum += v, ++s.n;
    // Returning here avoids a division by zero; mean and sd keep the defaults that Spread
    // declares.
    if (s.n == 0) return s;
    s.mean = sum / static_cast<double>(s.n);
    // The sample deviation divides by n - 1, so a single value has a mean but no deviation.
    if (s.n < 2) return s;
    double sq = 0;
    for (const double v : values)
        if (std::isfinite(v)) sq += (v - s.mean) * (v - s.mean);
    s.sd = std::sqrt(sq / static_cast<double>(s.n - 1));
    return s;
}

// Registers the files of each run as inputs and the report's files and lock as outputs, because
// the report folder may also be a run's folder. It must come before anything is written there.
void Report::check(const std::vector<ReportRun>& runs, const std::string& dir) {
    RunFiles files;
    for (const ReportRun& r : runs)
        for (const std::string& f : Runner::files(r.folder))
            files.addInput("run file", f, "of the run " + r.name);
    for (const std::string& f : FILES)
        files.addMadeOutput("the report '" + dir + "/" + f + "'", dir + "/" + f,
                            "give the report another folder with --out DIR");
    files.addMadeOutput("the lock file '" + dir + "/" + Runner::LOCK + "'", dir + "/" + Runner::LOCK,
                        "give the report another folder with --out DIR");
    files.check();
}

std::vector<ReportRun> Report::collect(const std::vector<std::string>& folders) {
    std::vector<ReportRun> runs;
    std::set<std::string> seen;
    for (const std::string& f : folders) {
        if (!std::filesystem::is_directory(f))
            throw std::runtime_error("the report folder '" + f + "' is not a folder");
        std::vector<std::string> dirs;
        // The recursive iterator visits what lies below the folder but not the folder itself, so a
        // run folder given directly is tested here.
        if (std::filesystem::exists(f + "/run.json")) dirs.push_back(f);
        for (const auto& e : std::filesystem::recursive_directory_iterator(f))
            if (e.is_directory() && std::filesystem::exists(e.path() / "run.json"))
                dirs.push_back(e.path().string());
        // Directory iteration has no fixed order. Sorting makes the report repeatable, including
        // which method becomes the baseline. The comparison is by text, so "10" comes before "2".
        std::sort(dirs.begin(), dirs.end());
        // Canonical paths make a run reached twice, say through "out" and "out/runs/a", count
        // once, at its first place.
        for (const std::string& d : dirs)
            if (seen.insert(std::filesystem::weakly_canonical(d).string()).second) runs.push_back(readRun(d));
    }
    if (runs.empty()) {
        std::string list;
        for (const std::string& f : folders) list += (list.empty() ? "'" : ", '") + f + "'";
        throw std::runtime_error("no runs (folders with a run.json) in " + list +
                                 "; expected the output folder of an experiment");
    }
    return runs;
}

// An unreadable or incomplete run.json throws and ends the collection instead of dropping the run.
// The summary is required only of a run whose status is ok.
ReportRun Report::readRun(const std::string& dir) {
    ReportRun r;
    r.folder = dir;
    const nlohmann::ordered_json j = readJson(dir + "/run.json");
    try {
        r.name = j.at("name").get<std::string>();
        r.walk = j.at("walk").get<std::string>();
        r.method = j.at("method").get<std::string>();
        r.sets = j.at("sets").get<std::vector<std::string>>();
        // The JSON parser stores only whole numbers without a sign as unsigned, so -1, 1.0 and "1"
        // are refused. This runtime_error passes the catch below, which takes only JSON
        // exceptions.
        const nlohmann::ordered_json& seed = j.at("seed");
        // get<int64_t>() would convert a fraction, and one beyond int64_t is undefined behaviour
        if (!seed.is_number_unsigned() || seed.get<uint64_t>() > INT64_MAX)
            throw std::runtime_error(dir + "/run.json: seed: expected a whole number from 0 to " +
                                     std::to_string(INT64_MAX) + " (filter.seed), got " + seed.dump());
        r.seed = seed.get<int64_t>();
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(dir + "/run.json: expected name, walk, method, sets and seed: " + e.what());
    }
    // Optional, unlike the fields above; when absent or not a string, it stays empty and truths()
    // says so.
    if (const auto t = j.find("truth"); t != j.end() && t->is_string()) r.truth = t->get<std::string>();
    r.status = Runner::status(dir);
    if (r.status.empty()) r.status = "not run";
    if (r.ok()) {
        const nlohmann::ordered_json summary = readJson(dir + "/summary.json");
        flatten(summary, "", r.metrics);
        // The summary's truth replaces the one in run.json.
        if (const auto t = summary.find("truth"); t != summary.end() && t->is_string())
            r.truth = t->get<std::string>();
    }
    if (isFailed(r)) r.errorLines = lastLines(dir + "/stderr.txt", ERROR_LINES);
    return r;
}

// Returns at most n lines from the end of the file, without blank ones, and nothing when the file
// cannot be opened. It can return fewer than n when long lines fill the part that is read.
std::vector<std::string> Report::lastLines(const std::string& file, const size_t n) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return {};
    // Bounds the reading however large the file is: n lines of full length with their line ends,
    // times four. With n = 3 and a limit of 99 that would be 3 * 100 * 4 = 1200 bytes.
    const std::streamoff tail = static_cast<std::streamoff>(n * (ERROR_LINE_LENGTH + 1) * 4);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const bool cut = size > tail;
    in.seekg(cut ? size - tail : 0);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::istringstream split(text.str());
    bool first = true;
    // Clearing the flag in the loop's step makes it happen after a continue as well, so only the
    // very first line can be dropped as a fragment.
    for (std::string l; std::getline(split, l); first = false) {
        // The first line of a cut end may be the rest of a longer one.
        if ((first && cut) || l.find_first_not_of(" \t\r") == std::string::npos) continue;
        // The carriage return goes before the length is measured, so it does not count towards the
        // limit.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.size() > ERROR_LINE_LENGTH) l = l.substr(0, ERROR_LINE_LENGTH) + " [...]";
        lines.push_back(l);
    }
    // Trimmed only now, because blank lines must not use up any of the n places.
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    return lines;
}

// Reads the err_cm column of updates.csv and returns it in metres, so 250 becomes 2.5. The first
// line that is neither empty nor a # comment must be the header; the column is found by name, so
// its position may change.
std::vector<double> Report::errors_m(const std::string& dir) {
    const std::string file = dir + "/updates.csv";
    Orvel::BoundedInput in(file, "run's updates.csv");
    in.open(file);
    std::vector<double> res;
    int column = -1;
    size_t lineNo = 0;
    for (std::string line; in.getLine(line);) {
        // Counted before any line is skipped, so that the numbers in the messages match the file.
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> cells = split(line);
        // A negative column means that the header has not been seen yet.
        if (column < 0) {
            const auto it = std::find(cells.begin(), cells.end(), "err_cm");
            if (it == cells.end())
                throw std::runtime_error(file + ":" + std::to_string(lineNo) +
                                         ": expected a header with err_cm");
            column = static_cast<int>(it - cells.begin());
            continue;
        }
        // A row can be too short even with its commas in place, since split() yields no cell after
        // a final comma.
        if (static_cast<size_t>(column) >= cells.size())
            throw std::runtime_error(file + ":" + std::to_string(lineNo) + ": expected an err_cm value");
        try {
            res.push_back(std::stod(cells[column]) / 100.0);
        } catch (const std::exception&) {
            // stod throws both for text without a number and for a value out of range, and either
            // ends here with its place in the file.
            throw std::runtime_error(file + ":" + std::to_string(lineNo) +
                                     ": expected a number for err_cm, got '" + cells[column] + "'");
        }
    }
    return res;
}

// The union of the metrics over all runs, in order of first appearance, so runs with different
// summaries share one set of columns.
std::vector<std::string> Report::metricKeys(const std::vector<ReportRun>& runs) {
    std::vector<std::string> keys;
    for (const ReportRun& r : runs)
        for (const auto& [k, v] : r.metrics)
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    return keys;
}

std::vector<std::string> Report::methods(const std::vector<ReportRun>& runs) {
    return ordered(runs, &ReportRun::method);
}

std::vector<std::string> Report::walks(const std::vector<ReportRun>& runs) {
    return ordered(runs, &ReportRun::walk);
}

Spread Report::spread(const std::vector<ReportRun>& runs, const std::string& method, const std::string& walk,
                      const std::string& key) {
    std::vector<double> v;
    // Failed runs are left out, so the spread is over the successful seeds of this method on this
    // walk.
    for (const ReportRun& r : runs)
        if (r.ok() && r.method == method && r.walk == walk) v.push_back(r.metric(key));
    return Spread::of(v);
}

// Compares each later method with the first one, pairing successful runs of the same walk and seed
// so that both met the same conditions. If the baseline ran seeds 1, 2, 3 and the other 2, 3, 4,
// two differences remain.
std::vector<PairedWalk> Report::paired(const std::vector<ReportRun>& runs) {
    std::vector<PairedWalk> res;
    const std::vector<std::string> ms = methods(runs);
    for (size_t m = 1; m < ms.size(); ++m) {
        for (const std::string& w : walks(runs)) {
            PairedWalk p{ms[m], w, 0, {}};
            std::vector<double> diffs;
            for (const ReportRun& a : runs) {
                if (!a.ok() || a.method != ms[m] || a.walk != w) continue;
                for (const ReportRun& b : runs) {
                    if (b.ok() && b.method == ms.front() && b.walk == w && b.seed == a.seed) {
                        // The baseline is subtracted, so a negative difference means that the
                        // later method had the smaller error.
                        const double d = a.metric(P75) - b.metric(P75);
                        if (std::isfinite(d)) diffs.push_back(d);
                    }
                }
            }
            p.seeds = diffs.size();
            p.difference_m = Spread::of(diffs);
            // A walk without a usable pair gives no entry; markdown() reports a method that has
            // none at all.
            if (p.seeds > 0) res.push_back(p);
        }
    }
    return res;
}

// Writes the tables first, then the plots, and report.md last. If gnuplot fails, the exception
// leaves the new tables in place and report.md untouched, so that the report does not link to
// plots that were not drawn.
void Report::write(const std::vector<ReportRun>& runs, const std::string& dir, const std::string& gnuplot) {
    std::filesystem::create_directories(dir);
    const std::vector<std::string> keys = metricKeys(runs);
    {
        std::ostringstream csv;
        csv << "run,walk,method,sets,seed,status";
        for (const std::string& k : keys) csv << ',' << cell(k);
        csv << ",stderr_tail\n";
        for (const ReportRun& r : runs) {
            std::string sets;
            // Joined with semicolons, so the settings stay one CSV field: "a=1" and "b=2" become
            // "a=1;b=2".
            for (const std::string& s : r.sets) sets += (sets.empty() ? "" : ";") + s;
            csv << cell(r.name) << ',' << cell(r.walk) << ',' << cell(r.method) << ',' << cell(sets) << ','
                << r.seed << ',' << cell(r.status);
            for (const std::string& k : keys) csv << ',' << number(r.metric(k));
            std::string tail;
            // The line feeds are kept inside one field, which cell() then quotes.
            for (const std::string& l : r.errorLines) tail += (tail.empty() ? "" : "\n") + l;
            csv << ',' << cell(tail) << '\n';
        }
        writeFile(dir + "/runs.csv", csv.str());
    }
    {
        std::ostringstream csv;
        csv << "method,walk,runs,failed";
        for (const std::string& k : keys) csv << ',' << cell(k + "_mean") << ',' << cell(k + "_sd");
        csv << '\n';
        for (const std::string& m : methods(runs)) {
            for (const std::string& w : walks(runs)) {
                size_t n = 0, failed = 0;
                for (const ReportRun& r : runs)
                    if (r.method == m && r.walk == w) ++n, failed += r.ok() ? 0 : 1;
                // A method need not have run on every walk; such pairs get no row.
                if (n == 0) continue;
                csv << cell(m) << ',' << cell(w) << ',' << n << ',' << failed;
                for (const std::string& k : keys) {
                    // The failed runs counted in this row add nothing to its means and deviations.
                    const Spread s = spread(runs, m, w, k);
                    csv << ',' << number(s.mean) << ',' << number(s.sd);
                }
                csv << '\n';
            }
        }
        writeFile(dir + "/summary.csv", csv.str());
    }
    // A plot needs one complete run with figures; gnuplot refuses an empty one.
    bool anyP75 = false;
    for (const ReportRun& r : runs) anyP75 = anyP75 || (r.ok() && std::isfinite(r.metric(P75)));
    // An empty path is how the caller asks for a report without plots.
    const bool plots = !gnuplot.empty() && anyP75;
    if (plots) {
        draw(gnuplot, cdfScript(runs, dir + "/cdf.png"), dir + "/cdf.png");
        draw(gnuplot, boxScript(runs, dir + "/p75.png"), dir + "/p75.png");
    }
    writeFile(dir + "/report.md", markdown(runs, plots));
}

std::string Report::markdown(const std::vector<ReportRun>& runs, const bool plots) {
    std::ostringstream md;
    size_t failed = 0;
    for (const ReportRun& r : runs) failed += r.ok() ? 0 : 1;
    md << "# Experiment report\n\n"
       << "Written by " << ProgramVersion::line("orvel-eval") << ".\n\n"
       << runs.size() << " runs, " << failed
       << " failed or not run; mean ± standard deviation over the seeds, "
       << "errors in metres. Every run: runs.csv; every method and walk: summary.csv.\n\n"
       << "Truth scored against: " << truths(runs) << ".\n\n";
    // The keys are the dotted names made by flatten(), so renaming a field in the summary means
    // changing it here too.
    const std::vector<std::pair<std::string, std::string>> columns = {{"error_m.median", "median"},
                                                                      {P75, "p75"},
                                                                      {"error_m.p90", "p90"},
                                                                      {"error_m.rms", "RMS"},
                                                                      {"right_storey_share", "right storey"},
                                                                      {"competition_score_m", "score"},
                                                                      {"walking_error_m.p75", "walking p75"},
                                                                      {"real_time_factor", "× real time"}};
    md << "| method | walk | runs |";
    for (const auto& [k, title] : columns) md << ' ' << title << " |";
    md << "\n|---|---|---|";
    for (size_t i = 0; i < columns.size(); ++i) md << "---|";
    md << '\n';
    for (const std::string& m : methods(runs)) {
        for (const std::string& w : walks(runs)) {
            // Needed only for its count: "4/5" in the table means that 4 of 5 runs succeeded with
            // a finite 75th percentile.
            const Spread n = spread(runs, m, w, P75);
            size_t total = 0;
            for (const ReportRun& r : runs) total += (r.method == m && r.walk == w) ? 1 : 0;
            if (total == 0) continue;
            md << "| " << text(m) << " | " << text(w) << " | " << n.n << "/" << total << " |";
            for (const auto& [k, title] : columns) {
                const Spread s = spread(runs, m, w, k);
                // The ± part is left out when there is no deviation, as with a single seed.
                md << ' ' << number(s.mean, 2) << (std::isfinite(s.sd) ? " ± " + number(s.sd, 2) : "")
                   << " |";
            }
            md << '\n';
        }
    }
    if (plots) {
        md << "\n## Error distribution\n\n![cumulative error distribution of every method](cdf.png)\n"
           << "\n## 75th percentile per run\n\n![box plots of the per-run 75th percentile](p75.png)\n";
    }
    const std::vector<std::string> ms = methods(runs);
    if (ms.size() > 1) {
        md << "\n## Paired comparison against " << text(ms.front()) << "\n\n"
           << "Per walk, the mean difference of the 75th percentile over the seeds both methods ran "
              "(negative: better than "
           << text(ms.front()) << ").\n\n| method | walk | seeds | p75 difference |\n|---|---|---|---|\n";
        const std::vector<PairedWalk> ps = paired(runs);
        for (const PairedWalk& p : ps)
            md << "| " << text(p.method) << " | " << text(p.walk) << " | " << p.seeds << " | "
               << number(p.difference_m.mean, 2)
               << (std::isfinite(p.difference_m.sd) ? " ± " + number(p.difference_m.sd, 2) : "") << " |\n";
        md << '\n';
        for (size_t m = 1; m < ms.size(); ++m) {
            size_t walks = 0, better = 0;
            for (const PairedWalk& p : ps) {
                if (p.method != ms[m]) continue;
                ++walks;
                // Only a mean below zero counts as better, so a tie does not. With 3 of 4 walks
                // better, the line ends in 75 %.
                better += p.difference_m.mean < 0 ? 1 : 0;
            }
            if (walks == 0) {
                md << "- " << text(ms[m]) << ": no walk where both ran the same seed\n";
                continue;
            }
            md << "- " << text(ms[m]) << ": better than " << text(ms.front()) << " on " << better << " of "
               << walks << " walks ("
               << number(100.0 * static_cast<double>(better) / static_cast<double>(walks), 0) << " %)\n";
        }
    }
    bool anyFailed = false;
    // Looks for failed runs, not for all that are not ok, so runs never started are in the count
    // at the top but not in this table.
    for (const ReportRun& r : runs) anyFailed = anyFailed || isFailed(r);
    if (anyFailed) {
        md << "\n## Failed runs\n\n| run | status | last lines of stderr.txt |\n|---|---|---|\n";
        for (const ReportRun& r : runs) {
            if (!isFailed(r)) continue;
            std::string lines;
            // A table row must stay on one line, so the lines are joined with <br>. It is added
            // after text(), which would otherwise escape its brackets.
            for (const std::string& l : r.errorLines) lines += (lines.empty() ? "" : "<br>") + text(l);
            md << "| " << text(r.name) << " | " << text(r.status) << " | " << lines << " |\n";
        }
    }
    return md.str();
}

// Makes foreign text show literally in Markdown: "a_b|c" becomes "a\_b\|c", so a name can neither
// start formatting nor end a table cell.
std::string Report::text(const std::string& s) {
    std::string res;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // At the last byte the follower is taken as 0, which matches no continuation byte.
        const unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            // A C1 control character in UTF-8, which terminals obey too.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", next);
            res += hex;
            ++i;
            continue;
        }
        if (std::string_view("\\|`*_<>[]&").find(static_cast<char>(c)) != std::string_view::npos) res += '\\';
        res += static_cast<char>(c);
    }
    // Done after the loop, so that what it puts in is not escaped a second time.
    return Orvel::String::escapeControls(res);
}

// Counts the runs per truth in order of first appearance. Three runs with "a" and one without give
// "a (3 runs), not recorded (1 run)"; differing truths stay visible because their errors are not
// directly comparable.
std::string Report::truths(const std::vector<ReportRun>& runs) {
    std::vector<std::pair<std::string, size_t>> counts;
    for (const ReportRun& r : runs) {
        const std::string t = r.truth.empty() ? "not recorded" : r.truth;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == t; });
        if (it == counts.end())
            counts.emplace_back(t, 1);
        else
            ++it->second;
    }
    if (counts.size() == 1) return text(counts.front().first) + " (every run)";
    std::string res;
    for (const auto& [t, n] : counts)
        res += (res.empty() ? "" : ", ") + text(t) + " (" + std::to_string(n) + (n == 1 ? " run)" : " runs)");
    return res;
}

// A non-finite value becomes an empty text, hence a blank cell. With decimals = 2, 2.5 is written
// as 2.50; a negative count gives up to 10 significant digits without padding.
std::string Report::number(const double v, const int decimals) {
    if (!std::isfinite(v)) return "";
    std::ostringstream s;
    if (decimals >= 0)
        s << std::fixed << std::setprecision(decimals) << v;
    else
        s << std::setprecision(10) << v;
    return s.str();
}

// Gives each pair of walk and method a numbered place on the x axis, walk by walk. With 2 methods,
// the second walk takes places 3 and 4. One value per successful run goes into the pair's data
// block.
std::string Report::boxScript(const std::vector<ReportRun>& runs, const std::string& file) {
    std::ostringstream s;
    s << std::setprecision(6);
    std::ostringstream tics;
    std::ostringstream boxes;
    int group = 0;
    const std::vector<std::string> ms = methods(runs);
    for (const std::string& w : walks(runs)) {
        for (size_t m = 0; m < ms.size(); ++m) {
            ++group;
            std::ostringstream block;
            for (const ReportRun& r : runs) {
                if (!r.ok() || r.method != ms[m] || r.walk != w || !std::isfinite(r.metric(P75))) continue;
                block << r.metric(P75) << '\n';
            }
            // The label is added before the empty test, so a pair without results keeps its name
            // and its place but gets no box.
            tics << (group == 1 ? "" : ", ") << Orvel::GnuplotString::title(ms[m] + " / " + w) << ' '
                 << group;
            if (block.str().empty()) continue;
            s << "$p75_" << group << " << EOD\n" << block.str() << "EOD\n";
            // Each block is drawn twice at the same place, as a box and as single points. The
            // points show all values, which is why the box plot's own outliers are turned off
            // below. The colour follows the method and so repeats from walk to walk.
            boxes << "$p75_" << group << " using (" << group << "):1:(0.5) with boxplot lc " << m + 1
                  << ", $p75_" << group << " using (" << group << "):1 with points pt 7 ps 0.6 lc 'black', ";
        }
    }
    // Each entry ends in a comma and a blank, and the last pair of them has to be cut off for
    // gnuplot to accept the plot line.
    std::string plots = boxes.str();
    // Without a single run to show, an empty frame with the names.
    plots = plots.empty() ? "NaN notitle" : plots.substr(0, plots.size() - 2);
    // The width grows by 120 pixels per place but is at least 700: 4 places give 700 and 8 give
    // 960. The x range leaves 0.7 on either side, so 4 places span 0.3 to 4.7.
    s << "set terminal pngcairo size " << std::max(700, 120 * group) << ",650 noenhanced font 'Sans,11'\n"
      << "set output " << Orvel::GnuplotString::fileName(file, "the report's plot") << "\n"
      << "set title '75th percentile of the error per run, by method and walk'\n"
      << "set ylabel 'p75 error [m]'\nset grid y\nset style fill solid 0.3 border -1\n"
      << "set style boxplot nooutliers\nset boxwidth 0.5\nset xtics rotate by -30 (" << tics.str() << ")\n"
      << "set xrange [0.3:" << group + 0.7 << "]\nunset key\n"
      << "plot " << plots << "\n";
    return s.str();
}
