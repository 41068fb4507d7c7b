// No text reaches gnuplot as a command, and no gnuplot blocks or fails
// unseen: the picture's script with hostile file and run names, what a
// capturing fake gnuplot receives, the failures of fakes that end early, fail
// or take no input, and the whole program with a hostile --plot name and a
// recording folder whose name holds gnuplot commands.

#include "Orvel/misc/gnuplot/Gnuplot.h"
#include "Orvel/misc/gnuplot/GnuplotString.h"
#include "Orvel/os/Process.h"
#include "app/building/Helper.h"
#include "app/eval/ReplayUpdate.h"
#include "app/eval/RunPlot.h"
#include "app/eval/RunReport.h"
#include "positioning/geo/Line2.h"
#include "tests/app/eval/ProgramRun.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

const std::string GNUPLOT = Orvel::Gnuplot::DEFAULT_PROGRAM;

// A report with two scored updates. For cnt 11 the true y is 100 * (11 - 9) = 200 and for cnt 12
// it is 300. The estimate stays at (150,250), so both errors are sqrt(50 * 50 + 50 * 50), about
// 70.7 cm.
RunReport twoUpdates() {
    RunReport r({0, 380, 720, 1060});
    for (int cnt = 11; cnt <= 12; ++cnt) {
        ReplayUpdate u;
        u.cnt = cnt;
        u.ts = 1000000 + 600 * static_cast<uint64_t>(cnt);
        u.time_ms = 600 * cnt;
        u.est = Point3(150, 250, 0);
        u.gt = Point3(100, 100.0f * static_cast<float>(cnt - 9), 0);
        // Computed from est and gt, so both have to be set before this line.
        u.err_cm = (u.est - u.gt).length();
        u.scored = true;
        r.onUpdate(u);
    }
    return r;
}

// `walls` walls on the ground floor: many of them make a script far larger
// than a pipe holds, so that feeding it waits for gnuplot.
Helper::VordaFloors floorsWith(const int walls) {
    Helper::VordaFloors floors;
    for (int i = 0; i < walls; ++i)
        floors.f0().addObstacle(Line2(static_cast<float>(i), 0, static_cast<float>(i), 500));
    return floors;
}

// Outside its data blocks, a picture's script has one command of the
// program's own per line, and its data lines hold numbers only: nothing a
// name brought in stands on a line of its own.
void expectOneCommandPerLine(const std::string& script) {
    bool inData = false;
    for (const std::string& l : lines(script)) {
        if (inData) {
            inData = l != "EOD";
            // The line "EOD" has just cleared inData and is let through by the first half. Other
            // lines may hold digits, signs, points, blanks and the "e" of an exponent; an empty
            // line passes too.
            EXPECT_TRUE(!inData || l.find_first_not_of("0123456789.- e") == std::string::npos) << l;
            continue;
        }
        // A block opens with a line like "$name << EOD". The ending has 7 characters, and the
        // length check keeps the unsigned size() - 7 from wrapping around on short lines.
        if (startsWith(l, "$") && l.size() > 7 && l.substr(l.size() - 7) == " << EOD") {
            inData = true;
            continue;
        }
        // An empty line fails here as well, so a stray line break outside the data is noticed even
        // with no text after it.
        EXPECT_TRUE(startsWith(l, "set ") || startsWith(l, "unset ") || startsWith(l, "plot ")) << l;
    }
    // A block that is still open at the end would make gnuplot take later commands as data.
    EXPECT_FALSE(inData);
}

// A fake gnuplot that keeps all it is sent in `capture`.
std::string capturingFake(const TempDir& dir, const std::string& capture) {
    // The shell creates `capture` only when the script runs, so tests can take the file's absence
    // as proof that no gnuplot was started. With exec, cat replaces the shell and ends when its
    // input is closed.
    const std::string p = dir.write("capture.sh", "#!/bin/sh\nexec cat > " + quoted(capture) + "\n");
    // A freshly written file is not executable, and the fake is started as a program.
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
}

// Writes an executable shell script. Using the same name again replaces the earlier script, which
// lets several cases share one path.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string p = dir.write(name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
}

// Draws the picture and returns the message of the failure, or "" on success. Both outcomes become
// a string, so tests can compare them directly.
std::string failureOf(const std::string& gnuplot, const std::string& file, const std::string& runName,
                      const Helper::VordaFloors& floors,
                      Orvel::ProcessSettings settings = Orvel::Gnuplot::defaultSettings()) {
    try {
        RunPlot::write(gnuplot, file, runName, twoUpdates(), floors, std::move(settings));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(GnuplotSafety, HostileNamesStayInsideTheirStringsAndTheInstalledGnuplotRunsNoneOfThem) {
    TempDir dir;
    // A file name cannot hold the folder, so its command touches a file in the working folder.
    const std::string touched = dir.getPath() + "/TOUCHED";
    // A run name may contain slashes, so its command can use the full path of the file to touch.
    const std::string touch = "touch " + touched;
    struct Case {
        std::string file;
        std::string runName;
    };
    // The names try different ways out of a gnuplot string: backquotes, which gnuplot hands to a
    // shell, quotes that close the string, line breaks that begin a new command, "@" for macros,
    // and control characters.
    const std::vector<Case> cases = {
        {"it's `touch TOUCHED`.png", "recording in /tmp/a\nsystem \"" + touch + "\"\nb"},
        {"''; system 'touch TOUCHED' #.png", "'; system \"" + touch + "\"; '"},
        {"@x \"q\" \\ ;.png", "`" + touch + "` @x\r\x1b[2J\x7f"},
    };
    const Helper::VordaFloors floors = floorsWith(2);
    // The same updates and walls with harmless names, as the reference for the line by line
    // comparison.
    const std::string plain = RunPlot::makeScript(dir.getPath() + "/plain.png", "run", twoUpdates(), floors);
    const std::string capture = dir.getPath() + "/captured.gp";
    for (const Case& c : cases) {
        const std::string file = dir.getPath() + "/" + c.file;
        const std::string s = RunPlot::makeScript(file, c.runName, twoUpdates(), floors);
        expectOneCommandPerLine(s);
        // Line for line the plain script but for the two lines that name the file and the run.
        const std::vector<std::string> got = lines(s);
        const std::vector<std::string> want = lines(plain);
        // A name that broke out onto a new line would change the number of lines. The check must
        // be fatal because the loop uses the indices of `got` on `want` too.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // The prefix is tested on the harmless script, so a hostile line cannot exempt itself
            // from the comparison.
            if (!startsWith(want[i], "set output ") && !startsWith(want[i], "set multiplot ")) {
                EXPECT_EQ(got[i], want[i]);
            }
        }
        EXPECT_NE(s.find("set output " + Orvel::GnuplotString::fileName(file, "f") + "\n"),
                  std::string::npos);

        EXPECT_EQ(failureOf(capturingFake(dir, capture), file, c.runName, floors), "");
        // What arrives at the program equals makeScript()'s result, so the checks made on `s` hold
        // for the text really sent.
        EXPECT_EQ(readFile(capture), s);

        // Where gnuplot is not installed, the case ends here, with the script and the fake already
        // checked.
        if (!Orvel::Process::isExecutable(GNUPLOT)) continue;
        EXPECT_EQ(failureOf(GNUPLOT, file, c.runName, floors), "") << c.file;
        // The eight bytes that open a PNG file. They show that gnuplot drew the picture under the
        // hostile name itself.
        EXPECT_EQ(readFile(file).substr(0, 8), "\x89PNG\r\n\x1a\n") << c.file;
        EXPECT_FALSE(std::filesystem::exists(touched)) << c.file;
        // The commands in the file names use a relative path and would leave their file in the
        // working folder of the test.
        EXPECT_FALSE(std::filesystem::exists("TOUCHED")) << c.file;
    }
}

TEST(GnuplotSafety, FileNamesWithControlCharactersAreRefusedBeforeGnuplotStarts) {
    TempDir dir;
    const std::string capture = dir.getPath() + "/captured.gp";
    struct Case {
        std::string file;
        std::string message;
    };
    // Positions count from 1: in "a\nsystem" the break is character 2, and in "run.png\r" it is
    // character 8. The messages show the characters in escaped form, so they stay on one line
    // themselves.
    const std::vector<Case> cases = {
        {"a\nsystem \"touch X\"\n.png", "the --plot file name \"a\\nsystem \"touch X\"\\n.png\" has a line "
                                        "break at character 2; gnuplot reads "
                                        "one command per line, so the text cannot be passed to it safely: "
                                        "use one without line breaks or other "
                                        "control characters"},
        {"run.png\r", "the --plot file name \"run.png\\r\" has a line break at character 8"},
        {"\x1b]0;title\x07.png",
         "the --plot file name \"\\x1b]0;title\\x07.png\" has the control character 0x1b "
         "at character 1"},
        {"", "the --plot file name is empty; gnuplot needs the name of a file"},
    };
    for (const Case& c : cases) {
        const std::string msg = failureOf(capturingFake(dir, capture), c.file, "run", floorsWith(2));
        // Only the beginning is compared, because some of the expected messages stop before the
        // advice at the end.
        EXPECT_EQ(msg.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(std::filesystem::exists(capture)) << "gnuplot was started for " << msg;
        try {
            // The same refusal must come from the check alone, which allows a caller to make it
            // before any other work.
            RunPlot::checkFileName(c.file);
            ADD_FAILURE() << "accepted early: " << c.message;
        } catch (const Orvel::Exception& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
}

TEST(GnuplotSafety, GnuplotThatFailsEndsEarlyOrTakesNoInputIsNamedWithTheFile) {
    TempDir dir;
    const std::string file = dir.getPath() + "/run.png";
    const std::string failed =
        "gnuplot (" + dir.getPath() + "/fake.sh) could not draw the plot '" + file + "'";
    struct Case {
        std::string body;
        int walls;
        std::string message;
        std::string echoed;
    };
    // The first fake quits after one line while a large script is still being fed. The second
    // imitates gnuplot's report over several lines, which must be condensed into one. The third
    // reads everything and fails without a word. The fourth never reads, so the pipe fills up and
    // only the stall limit ends the wait.
    const std::vector<Case> cases = {
        {"read l; echo 'boom: cannot plot' >&2; exit 4", 20000,
         failed + ": gnuplot ended (exit status 4): boom: cannot plot", "gnuplot: boom: cannot plot\n"},
        {"cat > /dev/null; printf \"\\ngnuplot> set output './x.png'\\n   ^\\n         line 0: cannot open "
         "file; "
         "output not changed\\n\\n\" >&2; exit 1",
         2,
         failed +
             ": gnuplot ended (exit status 1): line 0: cannot open file; output not changed (in: set output "
             "'./x.png')",
         "gnuplot: gnuplot> set output './x.png'\n"},
        {"cat > /dev/null; exit 1", 2, failed + ": gnuplot ended (exit status 1) without a message", ""},
        {"exec sleep 1000", 20000,
         failed +
             ": gnuplot has taken none of its input for 0.1 s; it hangs or waits for something else, so the "
             "run stops here",
         ""},
    };
    Orvel::ProcessSettings settings = Orvel::Gnuplot::defaultSettings();
    // Shortens the wait for a gnuplot that takes no input. The 100 ms appear as "0.1 s" in the
    // last case's message.
    settings.stall = std::chrono::milliseconds(100);
    for (const Case& c : cases) {
        const std::string fake = script(dir, "fake.sh", c.body);
        testing::internal::CaptureStderr();
        const std::string msg = failureOf(fake, file, "run", floorsWith(c.walls), settings);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(msg, c.message);
        // An empty `echoed` is found in any text, so those cases check the message only.
        EXPECT_NE(err.find(c.echoed), std::string::npos) << err;
    }
}

// Runs the built program on a shortened recording whose folder name holds commands. The folder is
// made once for the suite and shared by the tests, so their scripts and pictures have different
// names.
class GnuplotSafetyOfTheProgram : public ::testing::Test {
protected:
    static inline TempDir* out = nullptr;
    static inline std::string folder;

    // A recording folder whose name holds gnuplot commands on lines of their
    // own; they would touch files in the working folder of the run.
    static void SetUpTestSuite() {
        out = new TempDir();
        folder = out->getPath() + "/rec'\nsystem \"touch X\"\n`touch Y` @x";
        std::error_code ec;
        // With the error code, a failure to create the folder does not throw here. The recording
        // is then missing, and SetUp() reports that for each test.
        if (std::filesystem::create_directory(folder, ec) &&
            std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG))
            writeShortenedPath1(folder);
    }
    static void TearDownTestSuite() {
        // Deleting the object also removes the scratch folder with the recording and the pictures
        // in it.
        delete out;
        out = nullptr;
    }

    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so a missing program or
        // recording is reported as such and not as a wrong result.
        ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
        ASSERT_TRUE(std::filesystem::exists(PATH1_DIR + "/" + PATH1_LOG))
            << "the bundled path1 walk is missing";
        ASSERT_TRUE(std::filesystem::exists(folder + "/" + PATH1_LOG))
            << "cannot write the recording " << folder;
    }

    // The program in the scratch folder, with the bundled drawing.
    static ProgramRun run(std::vector<std::string> args) {
        // The paths are built from SOURCE_DIR because the program runs with the scratch folder as
        // its working folder.
        args.insert(args.begin(),
                    {"--headless", "--site", SOURCE_DIR + "/measurements/bergwerk/site.toml", "--floorplan",
                     SOURCE_DIR + "/measurements/bergwerk/plan.svg", "--sequence", KEPT_SEQUENCE});
        return runProgram(args, out->getPath());
    }

    static void expectNothingRan() {
        // X and Y are the files that the commands in the folder name would touch. Their paths are
        // relative, so they would turn up in the scratch folder, where the program runs.
        EXPECT_FALSE(std::filesystem::exists(out->getPath() + "/X"));
        EXPECT_FALSE(std::filesystem::exists(out->getPath() + "/Y"));
    }
};

TEST_F(GnuplotSafetyOfTheProgram, refusesAPlotNameWithALineBreakBeforeTheReplay) {
    const std::string capture = out->getPath() + "/refused.gp";
    const ProgramRun r = run({"--data", folder, "--plot", "a\nsystem \"touch X\"\n.png", "--gnuplot",
                              capturingFake(*out, capture)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: the --plot file name \"a\\nsystem \"touch X\"\\n.png\" has a line break at "
                         "character 2"),
              std::string::npos)
        << r.err;
    // No update was printed, so the name was refused before the replay and not when the picture
    // was due.
    EXPECT_EQ(r.out.find("cnt("), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(capture));
    expectNothingRan();
}

// The fake passes the script on to the installed gnuplot and keeps a copy.
TEST_F(GnuplotSafetyOfTheProgram, drawsARecordingWhoseFolderNameHoldsCommandsWithoutRunningThem) {
    const std::string capture = out->getPath() + "/sent.gp";
    const bool real = Orvel::Process::isExecutable(GNUPLOT);
    // A pipeline ends with the status of its last command, here gnuplot, so a failure of the real
    // program is not hidden by tee. Without gnuplot the script is only stored.
    const std::string fake = script(
        *out, "tee.sh", real ? "tee " + quoted(capture) + " | " + GNUPLOT : "exec cat > " + quoted(capture));
    const std::string png = out->getPath() + "/run.png";
    const ProgramRun r = run({"--data", folder, "--plot", png, "--gnuplot", fake});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sent = readFile(capture);
    expectOneCommandPerLine(sent);
    // The title as far as it is known before the figures: the line breaks shown as '?'.
    const std::string title =
        Orvel::GnuplotString::title("recording in " + folder + ": estimated path against ground truth (");
    // The quoted title ends with a quote that the sent line does not have at this place, since the
    // figures follow the bracket. Dropping the last character leaves a prefix that can be found.
    EXPECT_NE(sent.find("set multiplot layout 2,3 title " + title.substr(0, title.size() - 1)),
              std::string::npos)
        << sent.substr(0, 300);
    if (real) {
        EXPECT_EQ(readFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
    expectNothingRan();
}

TEST_F(GnuplotSafetyOfTheProgram, namesTheStatusAndLastErrorOfAGnuplotThatEndsEarly) {
    // The fake takes one line, complains and ends with status 3. The program must quote that
    // status in its message but end with 1 itself.
    const std::string fake = script(*out, "early.sh", "read l; echo 'boom: cannot plot' >&2; exit 3");
    const std::string png = out->getPath() + "/early.png";
    const ProgramRun r = run({"--data", folder, "--plot", png, "--gnuplot", fake});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("gnuplot: boom: cannot plot\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error: gnuplot (" + fake + ") could not draw the plot '" + png +
                         "': gnuplot ended (exit status 3): boom: cannot plot\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("FIXME"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(png));
}
