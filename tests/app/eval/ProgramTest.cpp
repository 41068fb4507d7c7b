// The whole program as a process: a headless replay of a shortened copy of
// the bundled path1 walk with its log, statistics, summary, CSV and picture,
// its reproducibility, and every way a run ends in an error.
//
// Needs the program built beside the test (target orvel-eval).

#include "app/eval/RunReport.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/app/eval/ProgramRun.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The shortened path1 in `dir` with its log's lines changed by `edit` first.
void writeSpoiltPath1(const TempDir& dir, const std::function<void(std::vector<std::string>&)>& edit) {
    // The whole copy is written before `edit` runs, so an edit can also read and rewrite
    // Steps2.txt beside the log; the log itself is rewritten afterwards from the edited lines.
    writeShortenedPath1(dir);
    std::vector<std::string> log = lines(readFile(dir.getPath() + "/" + PATH1_LOG));
    // The edits index fixed lines such as log[300], so a shorter log must not reach them. A failed
    // ASSERT leaves just this helper, not the calling test, which has to notice by itself that
    // `edit` never ran.
    ASSERT_GT(log.size(), 600u);
    edit(log);
    std::string text;
    for (const std::string& l : log) text += l + "\n";
    dir.write(PATH1_LOG, text);
}

// Makes three replays of one shortened walk before the first test and lets the tests compare their
// captured output. A test must treat the runs as read-only, since the others look at the same
// objects.
class ProgramOnShortenedPath1 : public ::testing::Test {
protected:
    // A pointer, so that the folder is made in SetUpTestSuite() and given up in
    // TearDownTestSuite() rather than living as long as the process.
    static inline TempDir* dir = nullptr;
    // Outside the recording folder, whose only *.csv must be the log.
    static inline TempDir* outDir = nullptr;
    // The status stays -1 when the suite set-up returns early; SetUp() then fails the test before
    // its body looks at a run.
    static inline ProgramRun first;
    static inline ProgramRun second;
    static inline ProgramRun quietRun;

    static void SetUpTestSuite() {
        dir = new TempDir();
        outDir = new TempDir();
        // Returns without a failure of its own, because SetUp() repeats both checks with a
        // message. Both folders exist by then, so the tear-down is the same either way.
        if (!std::filesystem::exists(PROGRAM) || !std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG))
            return;
        writeShortenedPath1(dir->getPath());
        // The reference run: the other two must print the same statistics. It names --headless
        // explicitly, which keeps the note about the missing display out of its standard error,
        // whose lines are counted below.
        first = runProgram({"--headless", "--data", dir->getPath(), "--sequence", KEPT_SEQUENCE, "--csv",
                            outDir->getPath() + "/run.csv", "--plot", outDir->getPath() + "/run.png"});
        // Without a display the program runs headless by itself.
        second = runProgram({"--data", dir->getPath(), "--sequence", KEPT_SEQUENCE});
        // Without a display and on two threads of the defined method: a note of each, and the log, silenced.
        quietRun =
            runProgram({"--data", dir->getPath(), "--sequence", KEPT_SEQUENCE, "--threads", "2", "--quiet"});
    }
    // The pointers go back to null so that nothing refers to the deleted folders and a repeated
    // run of the suite starts anew. The captured runs are plain values and outlive the folders.
    static void TearDownTestSuite() {
        delete dir;
        delete outDir;
        dir = nullptr;
        outDir = nullptr;
    }

    // A fatal failure here keeps the test body from running, so the bodies may rely on the three
    // runs having been made.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
        ASSERT_TRUE(std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG))
            << "the bundled path1 walk is missing";
    }
};

TEST_F(ProgramOnShortenedPath1, logsTheConstructionOnStandardErrorAndWritesOnlyStatisticsAndSummaryToOutput) {
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("error"), std::string::npos) << first.err;

    // Prefixes in the order the lines must appear. What follows a prefix, such as a memory figure
    // or the size of a kd-tree, is left open, so the list holds the sequence of construction steps
    // and not their numbers.
    const std::vector<std::string> expectedLog = {
        "[     GridFac] adding floor at height 0.0",
        "[     GridFac] connecting all adjacent nodes at height 0.0",
        "[     GridFac] adding floor at height 380.0",
        "[     GridFac] connecting all adjacent nodes at height 380.0",
        "[     GridFac] adding floor at height 720.0",
        "[     GridFac] connecting all adjacent nodes at height 720.0",
        "[     GridFac] adding floor at height 1060.0",
        "[     GridFac] connecting all adjacent nodes at height 1060.0",
        "[     GridFac] adding stairs between 0.0",
        "[     GridFac] adding stairs between 380.0",
        "[     GridFac] adding stairs between 720.0",
        "[     GridFac] getting set of all nodes connected to (300.0",
        "[     GridFac] removing all nodes NOT connected to (300.0",
        "[        Grid] memory: ",
        "[        Grid] running grid cleanup",
        "[        Grid] rebuilding UID hashes",
        "[        Grid] memory: ",
        "[     GridImp] adding importance information to all nodes at height 0.0",
        "[         KNN] building kd-tree for ",
        "[         KNN] building kd-tree for ",
        "[     GridImp] adding importance information to all nodes at height 380.0",
        "[         KNN] building kd-tree for ",
        "[         KNN] building kd-tree for ",
        "[     GridImp] adding importance information to all nodes at height 720.0",
        "[         KNN] building kd-tree for ",
        "[         KNN] building kd-tree for ",
        "[     GridImp] adding importance information to all nodes at height 1060.0",
        "[         KNN] building kd-tree for ",
        "[         KNN] building kd-tree for ",
    };

    const std::vector<std::string> log = lines(first.err);
    // The exact count rules out additional lines on standard error as well as lost ones, and it
    // must be fatal because the loop indexes both lists with the same k.
    ASSERT_EQ(log.size(), expectedLog.size()) << first.err;
    for (size_t k = 0; k < expectedLog.size(); ++k)
        EXPECT_TRUE(startsWith(log[k], expectedLog[k])) << "line " << k + 1 << ": " << log[k];

    // Standard output holds only statistics lines, cnt(1), cnt(2), ..., up to the summary.
    const std::vector<std::string> out = lines(first.out);
    // `i` stops at the first line that is not a statistics line and is used again below to look at
    // the headline of the summary; up to there it equals `cnt`.
    size_t i = 0;
    int cnt = 0;
    for (; i < out.size() && startsWith(out[i], "cnt("); ++i) {
        ++cnt;
        EXPECT_TRUE(startsWith(out[i], "cnt(" + std::to_string(cnt) + ")\tmin(")) << out[i];
    }
    // Updates lie more than 500 ms apart, so 25 s hold at most 50 of them, and the first ten are
    // not scored. More than 20 statistics lines therefore shows that a good part of the walk was
    // replayed.
    ASSERT_GT(cnt, 20);
    // Must be fatal: without a line after the statistics, out[i] would read past the end.
    ASSERT_LT(i, out.size());
    EXPECT_EQ(out[i], "summary of recording in " + dir->getPath());
    const std::string summary = first.out.substr(first.out.find("summary of"));
    // The ten updates before scoring starts count as updates but print no statistics line: 30
    // statistics lines, for example, call for "40 (30 scored)".
    EXPECT_NE(summary.find("updates:          " + std::to_string(cnt + 10) + " (" + std::to_string(cnt) +
                           " scored)"),
              std::string::npos)
        << summary;
    // These are looked for by label alone, as a run time or a real-time factor differs from run to
    // run.
    for (const char* item : {"error median:", "error 75th pct:", "error max:", "right storey:", "run time:",
                             "real-time factor:"}) {
        EXPECT_NE(summary.find(item), std::string::npos) << item;
    }

    const std::vector<std::string> csv = lines(readFile(outDir->getPath() + "/run.csv"));
    ASSERT_FALSE(csv.empty());
    // Equality with the bare header also says that a run without smoothing adds none of the
    // smoothed columns.
    EXPECT_EQ(csv.front(), RunReport::CSV_HEADER);
    // One row for each statistics line, plus the header.
    EXPECT_EQ(csv.size(), static_cast<size_t>(cnt) + 1);
    // The first row belongs to the first scored update, and the numbering counts the ten unscored
    // ones before it.
    EXPECT_TRUE(startsWith(csv[1], "11,")) << csv[1];

    // The first eight bytes are the PNG signature. The lower bound on the size then asks for a
    // picture with content, since a file cut off after its header would pass the signature check.
    const std::string png = readFile(outDir->getPath() + "/run.png");
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(png.size(), 10000u);
}

TEST_F(ProgramOnShortenedPath1, runsHeadlessWithoutADisplayAndRepeatsItsStatisticsExactly) {
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless"),
              std::string::npos)
        << second.err;
    // Two empty lists would compare equal, so the reference must hold lines for the next
    // comparison to mean anything.
    EXPECT_FALSE(statisticsLines(first).empty());
    // The lines are compared as text, to the last printed digit. The summary is left out because
    // its run time may differ.
    EXPECT_EQ(statisticsLines(second), statisticsLines(first));
}

TEST_F(ProgramOnShortenedPath1, quietWritesNothingToStandardErrorAndTheSameStatistics) {
    ASSERT_EQ(quietRun.status, 0) << quietRun.err;
    // One empty string covers three things: the construction log, the note about the display and
    // the note about the threads.
    EXPECT_EQ(quietRun.err, "");
    EXPECT_TRUE(startsWith(quietRun.out, "cnt(1)\tmin(")) << quietRun.out.substr(0, 200);
    // Besides --quiet this run differs from the first in --threads 2, so equality also shows that
    // two threads leave the printed statistics unchanged.
    EXPECT_EQ(statisticsLines(quietRun), statisticsLines(first));
}

TEST(Program, replaysALogReadFromAPipeOrAFifoLikeTheFile) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    ASSERT_TRUE(std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG)) << "the bundled path1 walk is missing";
    TempDir dir;
    writeShortenedPath1(dir);
    const std::vector<std::string> args = {"--headless", "--data", dir.getPath(), "--sequence",
                                           KEPT_SEQUENCE};
    // The same walk read from the regular file gives the statistics that both other ways of
    // reading must reproduce.
    const ProgramRun fromFile = runProgram(args);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const std::vector<std::string> statistics = statisticsLines(fromFile);
    // Guards the two comparisons below against a match of empty lists.
    ASSERT_GT(statistics.size(), 20u);

    std::vector<std::string> withLog = args;
    // The log path goes in last, so that withLog.back() can exchange it for the FIFO later on.
    withLog.insert(withLog.end(), {"--log", "/dev/stdin"});
    const std::string log = quoted(dir.getPath() + "/" + PATH1_LOG);
    // With a feeder the program runs under a time limit, so a replay that kept waiting for input
    // would end with status 124 and fail the check instead of hanging the test.
    const ProgramRun piped = runProgram(withLog, SOURCE_DIR, "", "cat " + log);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(statisticsLines(piped), statistics);

    // Only the reader opens the FIFO: a first look at it would take it from its writer.
    const std::string fifo = dir.getPath() + "/log.fifo";
    // The FIFO lies in the recording folder but does not end in .csv, so the folder still holds a
    // single CSV file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    withLog.back() = fifo;
    // `cat` blocks on opening the FIFO until a reader comes. It runs in the background because the
    // shell waits for the members of a pipeline, and a program that never opened the FIFO would
    // otherwise leave the test stuck there.
    const ProgramRun fromFifo =
        runProgram(withLog, SOURCE_DIR, "", "{ cat " + log + " >" + quoted(fifo) + " & }");
    // A writer still waiting for a reader, after a run that never opened the FIFO, is let go.
    close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    EXPECT_EQ(fromFifo.status, 0) << fromFifo.err;
    EXPECT_EQ(statisticsLines(fromFifo), statistics);
}

// A shortened path1 spoilt in one place, and what the program must say about it.
struct SpoiltRecording {
    // Also becomes the test's name once its other characters are turned into underscores, so two
    // cases must still differ after that.
    const char* name;
    // Spoils the copy in `dir`; returns the texts the error message must hold.
    std::function<std::vector<std::string>(const TempDir& dir, std::vector<std::string>& log)> spoil;
    // When false, the program is started without --sequence and falls back on its own walked path,
    // which has more waypoints than the shortened log has markers.
    bool withSequence = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SpoiltRecording; without it a failing case would be printed as raw bytes.
void PrintTo(const SpoiltRecording& c, std::ostream* os) {
    *os << c.name;
}

class ProgramOnSpoiltRecording : public ::testing::TestWithParam<SpoiltRecording> {};

// The timestamp of a sensor-log line.
std::string tsOf(const std::string& line) {
    // For a line without a semicolon find() gives npos and the whole line comes back.
    return line.substr(0, line.find(';'));
}

TEST_P(ProgramOnSpoiltRecording, stopsWithStatus1NamingFileAndLine) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    ASSERT_TRUE(std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG)) << "the bundled path1 walk is missing";
    TempDir dir;
    std::vector<std::string> says;
    // The expected texts come out of the edit itself, because line numbers and timestamps in them
    // depend on the log it was given.
    writeSpoiltPath1(dir, [&](std::vector<std::string>& log) { says = GetParam().spoil(dir, log); });

    std::vector<std::string> args = {"--headless", "--data", dir.getPath()};
    if (GetParam().withSequence) args.insert(args.end(), {"--sequence", KEPT_SEQUENCE});
    const ProgramRun r = runProgram(args);
    EXPECT_EQ(r.status, 1) << r.err;
    // Still empty when writeSpoiltPath1() gave up before the edit; says.front() would then be
    // undefined.
    ASSERT_FALSE(says.empty());
    // The first text has to follow "error: " directly, so it is the start of the message; the
    // remaining ones may stand anywhere in it.
    EXPECT_NE(r.err.find("error: " + says.front()), std::string::npos) << says.front() << "\n" << r.err;
    for (const std::string& s : says) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
}

// Indices count from 0 and the file's lines from 1, so log[k] is reported as line k + 1. The list
// must be defined before the instantiation below, which reads it during static initialisation.
const std::vector<SpoiltRecording> SPOILT = {
    {"an empty payload before a marker",
     [](const TempDir& dir, std::vector<std::string>& log) {
         // Relies on the log holding a marker, and on the first one not being the very first line,
         // as the record before it is the one spoilt.
         size_t marker = 0;
         while (log[marker].find(";99;") == std::string::npos) ++marker;
         log[marker - 1] = tsOf(log[marker - 1]) + ";5;";
         return std::vector<std::string>{dir.getPath() + "/" + PATH1_LOG + ":" + std::to_string(marker) +
                                             ": sensor log record: the line ends before the record's payload",
                                         "on the record's own line"};
     }},
    {"an RSSI above 0 dBm",
     [](const TempDir& dir, std::vector<std::string>& log) {
         log[300] = tsOf(log[300]) + ";8;00:04:96:6b:64:99;2437;12;";
         return std::vector<std::string>{dir.getPath() + "/" + PATH1_LOG + ":301: WiFi payload",
                                         "the RSSI must lie from -150 to 0 dBm, found \"12\""};
     }},
    {"steps out of time order",
     [](const TempDir& dir, std::vector<std::string>&) {
         std::vector<std::string> steps = lines(readFile(dir.getPath() + "/Steps2.txt"));
         std::swap(steps[2], steps[3]);
         std::string text;
         for (const std::string& l : steps) text += l + "\n";
         dir.write("Steps2.txt", text);
         return std::vector<std::string>{dir.getPath() +
                                         "/Steps2.txt:4: step record: the time must not be "
                                         "earlier than " +
                                         steps[2] + " ms"};
     }},
    // Before, every step of the walk landed in the first update: 75 s of replay instead of 1 s.
    {"a first record of time 0",
     [](const TempDir& dir, std::vector<std::string>& log) {
         log.insert(log.begin(), "0;5;1013.2");
         return std::vector<std::string>{dir.getPath() + "/" + PATH1_LOG +
                                             ":2: sensor log record: the timestamp must not lie more than "
                                             "3600000 ms after 0 ms",
                                         "(line 1)"};
     }},
    {"a last record far in the future",
     [](const TempDir& dir, std::vector<std::string>& log) {
         // Appended before the message is put together: log.size() is then the number of the new
         // last line and log[log.size() - 2] the record before it.
         log.push_back("99999999999999;5;1013.2");
         return std::vector<std::string>{dir.getPath() + "/" + PATH1_LOG + ":" + std::to_string(log.size()) +
                                         ": sensor log record: the timestamp must not lie more than "
                                         "3600000 ms after " +
                                         tsOf(log[log.size() - 2]) + " ms"};
     }},
    {"a step after the log's last record",
     [](const TempDir& dir, std::vector<std::string>& log) {
         const std::string steps = readFile(dir.getPath() + "/Steps2.txt");
         // The copy of the steps ends in a newline, so the appended step is a line of its own, one
         // past the existing ones.
         dir.write("Steps2.txt", steps + "90000\n");
         // At most 25000 ms in the shortened log. The limit in the message lies 1000 ms higher: a
         // span of 24900 allows steps up to 25900, far below 90000.
         const uint64_t span_ms = std::stoull(tsOf(log.back())) - std::stoull(tsOf(log.front()));
         return std::vector<std::string>{
             dir.getPath() + "/Steps2.txt:" + std::to_string(lines(steps).size() + 1) +
                 ": step record: the time must lie from 0 to " + std::to_string(span_ms + 1000) +
                 " ms, the span of the sensor log " + dir.getPath() + "/" + PATH1_LOG,
             "found \"90000\""};
     }},
    {"a walked sequence longer than the log's markers",
     [](const TempDir& dir, std::vector<std::string>&) {
         // Nothing is spoilt here; the mismatch comes from leaving out --sequence, which the
         // `false` below asks for.
         return std::vector<std::string>{
             dir.getPath() + "/" + PATH1_LOG +
             ": the log holds 3 ground-truth markers (type 99) but the walked path "
             "has 12 waypoints"};
     },
     false},
    {"a scan that no place explains",
     [](const TempDir& dir, std::vector<std::string>& log) {
         std::string scan;
         // -150 is the lowest value the reader accepts, so the record passes the format checks and
         // the run fails in the filter, where 200 such sightings together leave no particle any
         // weight.
         for (int i = 0; i < 200; ++i) scan += "00:04:96:6b:64:99;2437;-150;";
         log[300] = tsOf(log[300]) + ";8;" + scan;
         const std::string file = dir.getPath() + "/" + PATH1_LOG;
         return std::vector<std::string>{
             file + ":", ": filter update ", "the sum of particle weights is NaN!",
             "the WiFi model scored every one of the 7500 particles 0",
             "the last WiFi record it scored is " + file + ":301 (" + tsOf(log[300]) + " ms)"};
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProgramOnSpoiltRecording, ::testing::ValuesIn(SPOILT),
                         [](const ::testing::TestParamInfo<SpoiltRecording>& info) {
                             std::string name;
                             // GoogleTest allows letters, digits and underscores in these names:
                             // "an RSSI above 0 dBm" becomes an_RSSI_above_0_dBm. The cast is
                             // needed because isalnum() is undefined for negative values.
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(Program, reportsMissingInputsByPathAndTheOptionThatReplacesThem) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    // Serves twice: as a working folder without measurements/ and as a recording folder without a
    // log.
    TempDir empty;
    struct Case {
        std::vector<std::string> args;
        std::string cwd;
        std::vector<std::string> says;
    };
    // Each case breaks one input and leaves the others usable. The case run from the empty folder
    // gives the drawing by its absolute path, so that the site file is what cannot be found there.
    const std::vector<Case> cases = {
        {{"--headless", "--floorplan", "/nonexistent/plan.svg"},
         SOURCE_DIR,
         {"error: cannot open the building drawing '/nonexistent/plan.svg'", "--floorplan FILE"}},
        // ProgramRun from a folder without the measurements tree: the bundled site is not there.
        {{"--headless", "--floorplan", SOURCE_DIR + "/measurements/bergwerk/plan.svg"},
         empty.getPath(),
         {"error: cannot open the site file './measurements/bergwerk/site.toml'", "No such file or directory",
          "run the program from the folder that holds measurements/", "--site FILE"}},
        {{"--headless", "--log", "/nonexistent/log.csv"},
         SOURCE_DIR,
         {"error: cannot open the sensor log '/nonexistent/log.csv'", "--log FILE"}},
        {{"--headless", "--data", empty.getPath()},
         SOURCE_DIR,
         {"error: no sensor log in the recording folder '" + empty.getPath() + "'", "--log FILE"}},
        {{"--headless", "--plot", "x.png", "--gnuplot", "/nonexistent/gnuplot"},
         SOURCE_DIR,
         {"error: gnuplot not found or not executable: /nonexistent/gnuplot", "--gnuplot PATH"}},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runProgram(c.args, c.cwd);
        EXPECT_EQ(r.status, 1) << c.args.back();
        for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
    }
}

TEST(Program, answersABadCommandLineWithUsageAndStatus2) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    // The first list spells out its type because the loop's braced list takes its element type
    // from it. The cases are an unknown option, a value of the wrong kind and an unknown dataset.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frobnicate"}, {"--pace", "fast"}, {"--dataset", "path7"}}) {
        const ProgramRun r = runProgram(args);
        // Status 2 sets a bad command line apart from the status 1 of inputs that cannot be read.
        EXPECT_EQ(r.status, 2) << args.front();
        EXPECT_NE(r.err.find("Usage: orvel-eval [OPTION]..."), std::string::npos) << r.err;
        // The usage goes to standard error, so a caller that collects the output gets nothing from
        // a refused command line.
        EXPECT_EQ(r.out, "");
    }
}

TEST(Program, namesFileAndLineOfAMalformedRecordDeepInTheLog) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    ASSERT_TRUE(std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG)) << "the bundled path1 walk is missing";
    TempDir dir;
    writeShortenedPath1(dir.getPath());
    std::vector<std::string> log = lines(readFile(dir.getPath() + "/" + PATH1_LOG));
    ASSERT_GT(log.size(), 600u);
    log[499] = "T454775984079;5;1013.2";
    std::string text;
    for (const std::string& l : log) text += l + "\n";
    const std::string file = dir.write(PATH1_LOG, text);

    // Without --sequence the walked path would not fit the log's three markers either; the
    // malformed line must be the error that is reported.
    const ProgramRun r = runProgram({"--headless", "--data", dir.getPath()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: " + file + ":500: "), std::string::npos) << r.err;
    // The ground truth reads the whole log first: the replay never starts.
    EXPECT_EQ(r.out.find("cnt("), std::string::npos);
}

} // namespace
