// What the program writes never destroys what it reads, and what it cannot
// write is not lost without a word: a report aimed at an input (directly,
// through a symbolic or a hard link, spelt with "dir/../"), at the other
// report or at standard output; a directory given as an input; a full or
// closed standard output; a replay stopped by SIGINT or SIGTERM.
//
// Every input is a copy in a scratch folder, so that a regression destroys
// nothing of the project. Needs the program built beside the test (target
// orvel-eval).

#include "app/eval/RunReport.h"
#include "app/eval/WatchedOutput.h"
#include "positioning/Exception.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/app/eval/ProgramRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string REC = "measurements/bergwerk/path1/nexus/vor";

// Every file below `root` with its content, every link with its target; links are not followed.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const fs::file_status st = e.symlink_status();
        if (fs::is_symlink(st)) {
            files[e.path().string()] = "link to " + fs::read_symlink(e.path()).string();
        } else if (fs::is_regular_file(st)) {
            files[e.path().string()] = readFile(e.path().string());
        }
    }
    return files;
}

// The files that differ between two snapshots, or are in only one of them.
std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> names;
    for (const auto& [name, content] : before) {
        const auto it = after.find(name);
        if (it == after.end() || it->second != content) names.push_back(name);
    }
    for (const auto& entry : after)
        if (before.count(entry.first) == 0) names.push_back(entry.first);
    return names;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A folder laid out like the project's own: the bundled drawing and a
// shortened path1 walk where the program looks for them, a fake gnuplot that
// reads what it is sent, links to the recording, an empty folder `sub` and
// an empty file `stdout.txt`. It is laid out anew for every run, so that a
// run that destroys a file fails alone.
class ProgramInputs : public ::testing::Test {
protected:
    static inline TempDir* dir = nullptr;
    static inline std::map<std::string, std::string> before;

    static void SetUpTestSuite() { dir = new TempDir(); }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
        ASSERT_TRUE(fs::exists(PATH1_DIR + "/" + PATH1_LOG)) << "the bundled path1 walk is missing";
        layOut();
        before = snapshot(dir->getPath());
    }

    static void layOut() {
        for (const fs::directory_entry& e : fs::directory_iterator(dir->getPath())) fs::remove_all(e.path());
        writeShortenedPath1(*dir, REC);
        fs::copy_file(SOURCE_DIR + "/measurements/bergwerk/plan.svg", path("measurements/bergwerk/plan.svg"));
        // The bundled site beside it, with a folder for each of its other walks.
        for (const char* f : {"site.toml", "survey.csv"})
            fs::copy_file(SOURCE_DIR + "/measurements/bergwerk/" + f, path("measurements/bergwerk/") + f);
        for (const char* walk : {"path2", "path3", "path4"})
            fs::create_directories(path("measurements/bergwerk/") + walk + "/nexus/vor");
        dir->write("gnuplot", "#!/bin/sh\ncat >/dev/null\n");
        fs::permissions(path("gnuplot"), fs::perms::owner_all);
        fs::create_directory(path("sub"));
        fs::create_directory(path("out"));
        dir->write("stdout.txt", "");
        fs::create_symlink(rec("Turns.txt"), path("turns-link"));
        fs::create_hard_link(rec("Steps2.txt"), path("steps-hard"));
        fs::copy_file(rec("Turns.txt"), path("turns.tmp"));
        fs::create_directory_symlink(rec(""), path("rec-link"));
        fs::create_symlink(path("out/new.png"), path("dangling"));
        // A recording folder whose step file is a folder; its log is never read.
        fs::create_directory(path("dir-steps"));
        dir->write("dir-steps/1.csv", "");
        fs::create_directory(path("dir-steps/Steps2.txt"));
        dir->write("dir-steps/Turns.txt", "");
    }

    static std::string path(const std::string& name) { return dir->getPath() + "/" + name; }
    static std::string rec(const std::string& name) { return path(REC + "/" + name); }

    // Every input named, as a run of the user's own files would.
    static std::vector<std::string> ownFiles() {
        return {"--headless",  "--floorplan", path("measurements/bergwerk/plan.svg"),
                "--data",      rec(""),       "--sequence",
                KEPT_SEQUENCE, "--gnuplot",   path("gnuplot")};
    }

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> says;
        std::string stdoutTo = "";
    };

    // Each case ends with status 1 and its message before anything is built
    // or written, and leaves every file of the folder as it was.
    static void expectRefusedUntouched(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            layOut();
            const ProgramRun r = runProgram(c.args, dir->getPath(), c.stdoutTo);
            std::string cmd;
            for (const std::string& a : c.args) cmd += " " + a;
            EXPECT_EQ(r.status, 1) << cmd << "\n" << r.err;
            EXPECT_TRUE(startsWith(r.err, "error: ")) << cmd << "\n" << r.err;
            for (const std::string& s : c.says)
                EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
            EXPECT_EQ(r.out.find("GridFac"), std::string::npos) << cmd;
            EXPECT_EQ(changed(before, snapshot(dir->getPath())), std::vector<std::string>{}) << cmd;
        }
    }
};

TEST_F(ProgramInputs, refusesEveryReportThatIsAnInputHoweverItIsSpelt) {
    const std::string refusal = ": an output must never overwrite an input; give ";
    expectRefusedUntouched({
        {ownFiles() + std::vector<std::string>{"--csv", rec(PATH1_LOG)},
         {"--csv '" + rec(PATH1_LOG) + "' is the sensor log '",
          "(in the folder of --data)" + refusal + "--csv"}},
        {ownFiles() + std::vector<std::string>{"--csv", path("sub/../" + REC + "/Steps2.txt")},
         {"--csv '" + path("sub/../" + REC + "/Steps2.txt") + "' is the step file", "--data"}},
        {ownFiles() + std::vector<std::string>{"--csv", path("turns-link")},
         {"--csv '" + path("turns-link") + "' is the turn file '" + rec("Turns.txt") + "'"}},
        {ownFiles() + std::vector<std::string>{"--csv", path("steps-hard")},
         {"--csv '" + path("steps-hard") + "' is the step file"}},
        {ownFiles() +
             std::vector<std::string>{"--log", rec(PATH1_LOG), "--csv", path("rec-link/" + PATH1_LOG)},
         {"is the sensor log '" + rec(PATH1_LOG) + "' (given with --log)"}},
        {ownFiles() + std::vector<std::string>{"--csv", path("measurements/bergwerk/plan.svg")},
         {"is the building drawing", "(given with --floorplan)"}},
        {ownFiles() + std::vector<std::string>{"--plot", rec(PATH1_LOG)},
         {"--plot '" + rec(PATH1_LOG) + "' is the sensor log", refusal + "--plot"}},
        {ownFiles() + std::vector<std::string>{"--turns", rec("Turns.txt"), "--plot", rec("./Turns.txt")},
         {"--plot '" + rec("./Turns.txt") + "' is the turn file", "(given with --turns)"}},
        {ownFiles() + std::vector<std::string>{"--csv", path("gnuplot"), "--plot", path("out/run.png")},
         {"--csv '" + path("gnuplot") + "' is the gnuplot program", "(given with --gnuplot)"}},
        {ownFiles() + std::vector<std::string>{"--summary-json", rec("Steps2.txt")},
         {"--summary-json '" + rec("Steps2.txt") + "' is the step file", refusal + "--summary-json"}},
        // The program's own defaults: the bundled walk and drawing, found from the working directory.
        {{"--headless", "--csv", REC + "/Steps2.txt"},
         {"--csv '" + REC + "/Steps2.txt' is the step file", "(of the bundled walk path1, --dataset)"}},
        {{"--headless", "--gnuplot", path("gnuplot"), "--plot",
          "./measurements/../measurements/bergwerk/plan.svg"},
         {"is the building drawing", "(the default of --floorplan)"}},
        // Standard output appended to the log would add lines to it.
        {ownFiles(),
         {"standard output is the sensor log", "send standard output elsewhere"},
         ">>" + quoted(rec(PATH1_LOG))},
    });
}

TEST_F(ProgramInputs, refusesTwoReportsOnOneFileBeforeEitherIsMade) {
    expectRefusedUntouched({
        {ownFiles() +
             std::vector<std::string>{"--csv", path("out/run.csv"), "--plot", path("sub/../out/run.csv")},
         {"--plot '" + path("sub/../out/run.csv") + "' is the same file as --csv '" + path("out/run.csv") +
          "': give each output a file of its own"}},
        // Writing through a link to a missing file makes that file.
        {ownFiles() + std::vector<std::string>{"--csv", path("out/new.png"), "--plot", path("dangling")},
         {"--plot '" + path("dangling") + "' is the same file as --csv '" + path("out/new.png") + "'"}},
        {ownFiles() + std::vector<std::string>{"--csv", path("stdout.txt")},
         {"--csv '" + path("stdout.txt") + "' is the same file as standard output"},
         ">" + quoted(path("stdout.txt"))},
        {ownFiles() +
             std::vector<std::string>{"--csv", path("out/run.json"), "--summary-json", path("out/run.json")},
         {"--summary-json '" + path("out/run.json") + "' is the same file as --csv '" + path("out/run.json") +
          "'"}},
    });
}

TEST_F(ProgramInputs, namesADirectoryGivenForAFileWithItsOption) {
    const std::string sub = path("sub");
    expectRefusedUntouched({
        {ownFiles() + std::vector<std::string>{"--log", sub},
         {"the sensor log '" + sub + "' is a directory, expected a file", "--log FILE"}},
        {ownFiles() + std::vector<std::string>{"--steps", sub},
         {"the step file '" + sub + "' is a directory, expected a file", "--steps FILE"}},
        {ownFiles() + std::vector<std::string>{"--turns", sub},
         {"the turn file '" + sub + "' is a directory, expected a file", "--turns FILE"}},
        {ownFiles() + std::vector<std::string>{"--floorplan", sub},
         {"the building drawing '" + sub + "' is a directory, expected a file", "--floorplan FILE"}},
        {ownFiles() + std::vector<std::string>{"--data", path("dir-steps")},
         {"the step file '" + path("dir-steps/Steps2.txt") + "' is a directory, expected a file",
          "--data DIR or --steps FILE"}},
        {ownFiles() + std::vector<std::string>{"--csv", sub}, {"--csv '" + sub + "' is a directory"}},
        {ownFiles() + std::vector<std::string>{"--plot", sub}, {"--plot '" + sub + "' is a directory"}},
        {ownFiles() + std::vector<std::string>{"--summary-json", sub},
         {"--summary-json '" + sub + "' is a directory"}},
        {ownFiles() + std::vector<std::string>{"--plot", path("none/run.png")},
         {"cannot write --plot '" + path("none/run.png") + "': its folder '" + path("none") +
          "' does not exist"}},
    });
}

TEST_F(ProgramInputs, endsWithStatus1WhenStandardOutputOrTheCsvCannotBeWritten) {
    struct Failure {
        std::vector<std::string> args;
        std::string stdoutTo;
        std::string says;
    };
    const std::vector<Failure> cases = {
        {ownFiles(), ">/dev/full",
         "error: cannot write the statistics to standard output: No space left on device"},
        {ownFiles(), ">&-", "error: cannot write the statistics to standard output: Bad file descriptor"},
        {{"--help"},
         ">/dev/full",
         "error: cannot write the help text to standard output: No space left on device"},
        {{"--list-datasets"},
         ">&-",
         "error: cannot write the list of data sets to standard output: Bad file"},
        {ownFiles() + std::vector<std::string>{"--csv", "/dev/full"}, "",
         "error: cannot write the CSV file '/dev/full': No space left on device"},
    };
    for (const Failure& c : cases) {
        const ProgramRun r = runProgram(c.args, dir->getPath(), c.stdoutTo);
        EXPECT_EQ(r.status, 1) << c.stdoutTo << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
        EXPECT_EQ(changed(before, snapshot(dir->getPath())), std::vector<std::string>{}) << c.says;
    }
}

// The program started without a display, its standard streams in `io`.
pid_t startProgram(const std::vector<std::string>& args, const std::string& io) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Run by a script in the background, the test may have inherited SIGINT ignored.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const int in = open("/dev/null", O_RDONLY);
    const int out = open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(PROGRAM.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PROGRAM.c_str(), argv.data());
    _exit(127);
}

TEST_F(ProgramInputs, aSignalStopsTheReplayAtAnUpdateKeepingCompleteRowsAndMarkingTheCsv) {
    struct Run {
        int sig;
        std::string name;
        int status;
        pid_t pid = -1;
        TempDir io;

        Run(const int sig, std::string name, const int status)
            : sig(sig), name(std::move(name)), status(status) {}
        // A program left running by a failed assertion is ended.
        ~Run() {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        int wait() {
            int status = 0;
            const pid_t waited = waitpid(pid, &status, 0);
            if (waited == pid) pid = -1;
            return waited == -1 ? -1 : status;
        }
    };
    Run runs[] = {{SIGTERM, "SIGTERM", 143}, {SIGINT, "SIGINT", 130}};
    // Paced so that the replay is still running when the signal arrives; both run at once.
    for (Run& r : runs)
        r.pid = startProgram(
            ownFiles() + std::vector<std::string>{"--pace", "100", "--csv", r.io.getPath() + "/run.csv",
                                                  "--summary-json", r.io.getPath() + "/run.json"},
            r.io.getPath());

    for (Run& r : runs) {
        ASSERT_GT(r.pid, 0);
        // The second scored update's statistics line: the replay is under way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        int status = 0;
        while (readFile(r.io.getPath() + "/out").find("cnt(2)\t") == std::string::npos) {
            const pid_t ended = waitpid(r.pid, &status, WNOHANG);
            if (ended == r.pid) r.pid = -1;
            ASSERT_EQ(ended, 0) << "ended early: " << readFile(r.io.getPath() + "/err");
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(kill(r.pid, r.sig), 0);
    }

    for (Run& r : runs) {
        const int status = r.wait();
        ASSERT_NE(status, -1);
        const std::string err = readFile(r.io.getPath() + "/err");
        ASSERT_TRUE(WIFEXITED(status)) << r.name << " killed the program";
        EXPECT_EQ(WEXITSTATUS(status), r.status) << err;

        const std::vector<std::string> csv = lines(readFile(r.io.getPath() + "/run.csv"));
        ASSERT_GE(csv.size(), 4u) << r.name;
        EXPECT_EQ(csv.front(), RunReport::CSV_HEADER);
        // Complete rows of consecutive updates from the first scored one, then the marker.
        int update = 10;
        for (size_t i = 1; i + 1 < csv.size(); ++i) {
            ++update;
            EXPECT_TRUE(startsWith(csv[i], std::to_string(update) + ",")) << csv[i];
            int fields = 1;
            for (const char c : csv[i]) fields += c == ',' ? 1 : 0;
            EXPECT_EQ(fields, 12) << csv[i];
        }
        const std::string why = "interrupted by " + r.name + " after update " + std::to_string(update);
        EXPECT_EQ(csv.back(), "# incomplete: " + why);

        const std::string out = readFile(r.io.getPath() + "/out");
        EXPECT_NE(out.find("cnt(" + std::to_string(update - 10) + ")\t"), std::string::npos);
        EXPECT_EQ(out.find("cnt(" + std::to_string(update - 9) + ")\t"), std::string::npos);
        EXPECT_NE(out.find("\n  incomplete:       " + why + "\n"), std::string::npos) << out;
        EXPECT_NE(err.find(why), std::string::npos) << err;

        // The summary JSON file is written whole, and says the run is incomplete.
        const auto json = nlohmann::json::parse(readFile(r.io.getPath() + "/run.json"), nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << readFile(r.io.getPath() + "/run.json");
        EXPECT_EQ(json["incomplete"], true);
        EXPECT_EQ(json["updates"], update);
        EXPECT_EQ(json["scored"], update - 10);
        EXPECT_FALSE(fs::exists(r.io.getPath() + "/run.json.tmp"));
    }
    EXPECT_EQ(changed(before, snapshot(dir->getPath())), std::vector<std::string>{});
}

// `orvel-eval ... | head -n N`: the reader of standard output goes while the
// grid is built (N = 1, the construction log is written line by line) or
// during the replay (N = 40). The run ends as after a signal: status 141
// (128 + SIGPIPE), the CSV file's complete rows and the '# incomplete' line,
// the summary JSON marked incomplete.
TEST(StandardOutputClosedByItsReader, endsTheRunAsSIGPIPEWithTheReportsClosed) {
    requireProgram();
    for (const int kept : {1, 40}) {
        SCOPED_TRACE("head -n " + std::to_string(kept));
        const TempDir io;
        const std::string csvFile = io.getPath() + "/run.csv", jsonFile = io.getPath() + "/run.json";
        const std::string pipeline = "cd " + quoted(SOURCE_DIR) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                     quoted(PROGRAM) + " --headless --csv " + quoted(csvFile) +
                                     " --summary-json " + quoted(jsonFile) + " 2>" +
                                     quoted(io.getPath() + "/err") + " </dev/null | head -n " +
                                     std::to_string(kept) + " >/dev/null; exit ${PIPESTATUS[0]}";
        const int rc = std::system(("bash -c " + quoted(pipeline)).c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 128 + SIGPIPE);

        const std::vector<std::string> csv = lines(readFile(csvFile));
        ASSERT_GE(csv.size(), 2u);
        EXPECT_EQ(csv.front(), RunReport::CSV_HEADER);
        std::string last = "0";
        for (size_t i = 1; i + 1 < csv.size(); ++i) {
            EXPECT_EQ(std::count(csv[i].begin(), csv[i].end(), ','), 11) << csv[i];
            last = csv[i].substr(0, csv[i].find(','));
        }
        if (kept > 1) {
            EXPECT_GT(csv.size(), 3u) << "no row was written before the reader went";
        }
        const std::string why = "interrupted by SIGPIPE (standard output closed) after update " + last;
        EXPECT_EQ(csv.back(), "# incomplete: " + why);
        EXPECT_NE(readFile(io.getPath() + "/err").find(why), std::string::npos)
            << readFile(io.getPath() + "/err");
        const auto json = nlohmann::json::parse(readFile(jsonFile), nullptr, false);
        ASSERT_FALSE(json.is_discarded());
        EXPECT_EQ(json["incomplete"], true);
    }
}

TEST(WatchedOutput, passesEverythingOnAndNamesTheReasonOfAFailedWriteLongAfterIt) {
    std::ostringstream text;
    {
        WatchedOutput watched(text, "the text");
        text << "cnt(" << 1 << ")\t" << 2.5 << std::endl << 'x';
        watched.flushAndCheck();
    }
    EXPECT_EQ(text.str(), "cnt(1)\t2.5\nx");

    std::ofstream full("/dev/full");
    ASSERT_TRUE(full.is_open());
    WatchedOutput watched(full, "the file '/dev/full'");
    full << "row\n" << std::flush;
    // Anything later overwrites errno.
    EXPECT_FALSE(std::ifstream("/nonexistent/file").is_open());
    try {
        watched.check();
        FAIL() << "the failed write passed";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write the file '/dev/full': No space left on device");
    }
}

} // namespace
