#pragma once

// The whole program as a process, for the tests that run it: the program
// built beside the test (target orvel-eval), run without a display, and a
// shortened copy of the bundled path1 walk to run it on.

#include "tests/app/eval/EvalTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>

inline const std::string PROGRAM = ORVEL_BINARY_DIR "/orvel-eval";
inline const std::string SOURCE_DIR = ORVEL_SOURCE_DIR;
inline const std::string PATH1_DIR = SOURCE_DIR + "/measurements/bergwerk/path1/nexus/vor";
inline const std::string PATH1_LOG = "1454775984079.csv";

// Seconds of the bundled walk kept in the shortened copy.
constexpr uint64_t KEPT_s = 25;

// The waypoints marked in those seconds: the start of path1dbl.
inline const std::string KEPT_SEQUENCE = "29,29,28";

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `s` as one word for the shell.
inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the program `program` in `cwd` without a display. `stdoutTo`, a shell
// redirection such as ">/dev/full", replaces the capture of standard output.
// Standard input is the output of the shell command `feeder`, or empty
// without one; a program fed that way that still waits for input after two
// minutes is stopped (status 124).
inline ProgramRun runProgramFile(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd = SOURCE_DIR, const std::string& stdoutTo = "",
                                 const std::string& feeder = "") {
    TempDir io;
    std::string cmd = "cd " + quoted(cwd) + " && " + (feeder.empty() ? "" : feeder + " | timeout 120 ") +
                      "env -u DISPLAY -u WAYLAND_DISPLAY " + quoted(program);
    for (const std::string& a : args) cmd += " " + quoted(a);
    cmd += " " + (stdoutTo.empty() ? ">" + quoted(io.getPath() + "/out") : stdoutTo);
    cmd += " 2>" + quoted(io.getPath() + "/err") + (feeder.empty() ? " </dev/null" : "");
    const int rc = std::system(cmd.c_str());
    ProgramRun r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = readFile(io.getPath() + "/out");
    r.err = readFile(io.getPath() + "/err");
    return r;
}

// Runs the program orvel-eval built beside the test, as runProgramFile().
inline ProgramRun runProgram(const std::vector<std::string>& args, const std::string& cwd = SOURCE_DIR,
                             const std::string& stdoutTo = "", const std::string& feeder = "") {
    return runProgramFile(PROGRAM, args, cwd, stdoutTo, feeder);
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> res;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) res.push_back(l);
    return res;
}

inline bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Fails the test when the program or the bundled path1 walk is missing.
inline void requireProgram() {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    ASSERT_TRUE(std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG)) << "the bundled path1 walk is missing";
}

// The statistics lines of a run's standard output.
inline std::vector<std::string> statisticsLines(const ProgramRun& r) {
    std::vector<std::string> res;
    for (const std::string& l : lines(r.out))
        if (startsWith(l, "cnt(")) res.push_back(l);
    return res;
}

// The summary line of `item` ("method:"), empty when there is none.
inline std::string summaryLine(const ProgramRun& r, const std::string& item) {
    for (const std::string& l : lines(r.out))
        if (startsWith(l, "  " + item)) return l;
    return "";
}

// The first `kept_s` seconds of the bundled path1 walk, written into
// `folder` (created when missing).
inline void writeShortenedPath1(const std::string& folder, const uint64_t kept_s = KEPT_s) {
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream out(folder + "/" + name);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + folder + "/" + name);
    };
    std::ifstream log(PATH1_DIR + "/" + PATH1_LOG);
    std::string kept;
    uint64_t first = 0;
    for (std::string line; std::getline(log, line);) {
        const uint64_t ts = std::stoull(line.substr(0, line.find(';')));
        if (first == 0) first = ts;
        if (ts - first > kept_s * 1000) break;
        kept += line + "\n";
    }
    write(PATH1_LOG, kept);

    const auto keepUntil = [&](const std::string& name) {
        std::ifstream in(PATH1_DIR + "/" + name);
        std::string text;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || std::stod(line) > static_cast<double>(kept_s) * 1000.0) continue;
            text += line + "\n";
        }
        write(name, text);
    };
    keepUntil("Steps2.txt");
    keepUntil("Turns.txt");
}

// The same in `folder` inside `dir` (the folder of `dir` itself when empty).
inline void writeShortenedPath1(const TempDir& dir, const std::string& folder = "") {
    writeShortenedPath1(folder.empty() ? dir.getPath() : dir.getPath() + "/" + folder);
}

// Tests of runs on a shortened path1 walk in `dir`, with reports in `outDir`;
// each run is made once, when a test first asks for it, so that a test
// process runs only the replays its own test compares.
class ShortenedPath1Runs : public ::testing::Test {
protected:
    static inline TempDir* dir = nullptr;
    static inline TempDir* outDir = nullptr;

    static void SetUpTestSuite() {
        dir = new TempDir();
        outDir = new TempDir();
        if (std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG)) writeShortenedPath1(dir->getPath());
    }
    static void TearDownTestSuite() {
        delete dir;
        delete outDir;
        dir = nullptr;
        outDir = nullptr;
    }

    void SetUp() override { requireProgram(); }

    // The headless replay with the CSV file `csv` in `outDir` (none when
    // empty) and the options `more`.
    static std::vector<std::string> args(const std::string& csv, const std::vector<std::string>& more) {
        std::vector<std::string> a = {"--headless", "--data", dir->getPath(), "--sequence", KEPT_SEQUENCE};
        if (!csv.empty()) a.insert(a.end(), {"--csv", outDir->getPath() + "/" + csv});
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }

    // The replay without options, its CSV file "plain.csv".
    static const ProgramRun& plain() {
        static const ProgramRun r = runProgram(args("plain.csv", {}));
        return r;
    }

    // The lines of the report `name` in `outDir`.
    static std::vector<std::string> csv(const std::string& name) {
        return lines(readFile(outDir->getPath() + "/" + name));
    }
};
