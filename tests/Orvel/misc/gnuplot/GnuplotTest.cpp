/*
 * Drives the connection to a gnuplot process from both ends: what text reaches the child, and what
 * the caller learns when the child is absent, ends early, complains or stops reading. Text
 * streamed into a Gnuplot object gathers in a buffer, flush() hands it over and empties the
 * buffer, and closeAndWait() ends the input and returns the wait status. Small scripts stand in
 * for gnuplot where the exact bytes or a certain failure matter, and the installed program is used
 * where its own verdict counts.
 */
#include "Orvel/misc/gnuplot/Gnuplot.h"
#include "Orvel/misc/gnuplot/GnuplotSplot.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementColorPoints.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementLines.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementPoints.h"
#include "tests/Orvel/os/ChildScripts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <sys/wait.h>

using namespace Orvel;

TEST(Gnuplot, FlushSendsEachBlockOnceAndInOrder) {
    ScratchDir dir;
    const std::string out = dir.path("out.txt");
    // The child copies its input into the file, so the file shows exactly what was sent.
    Gnuplot gp(dir.copyToFile(out));
    EXPECT_EQ(gp.width, 640);
    EXPECT_EQ(gp.height, 480);

    GnuplotSplotElementPoints points;
    points.add({100, 200.5f, 380});
    GnuplotSplot splot;
    splot.add(&points);

    gp << "set label 1 \"" << 1.5f << "\" at screen 0.02,0.98\n";
    gp << "set object " << 2 << " lw " << 2.25 << "\n";
    gp.draw(splot);
    gp.flush();
    gp << "unset border\n";
    gp.flush();
    // This stays in the buffer: closing does not flush, so the text must be missing from the file.
    gp << "never sent\n";

    // The child has to end before its file is read, or the last block might not have been written
    // yet.
    const int status = gp.closeAndWait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(out), "set label 1 \"1.5\" at screen 0.02,0.98\n"
                             "set object 2 lw 2.25\n"
                             "splot '-' with points   pt 7 ps 0.2 lc rgb '#000000' title '', \n"
                             "100 200.5 380\ne\n\n\n"
                             "unset border\n");
}

TEST(Gnuplot, MissingProgramNamesThePathAndThePackages) {
    try {
        Gnuplot gp("/nonexistent/bin/gnuplot");
        FAIL() << "no failure for a missing gnuplot";
    } catch (const ProcessException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "gnuplot not found or not executable: /nonexistent/bin/gnuplot (install the Debian package "
                  "gnuplot-nox to render pictures, or gnuplot-qt or gnuplot-x11 for the live window)");
    }
}

// An empty program name means no process at all, yet streaming, flushing and closing still work,
// and closing reports 0. With debug set, flush() prints the buffer to standard output; the second
// flush() prints nothing because the first one emptied it.
TEST(Gnuplot, WithoutProgramNoChildIsStartedAndFlushDropsTheText) {
    Gnuplot gp("");
    EXPECT_EQ(gp.proc, nullptr);
    gp << "set ticslevel " << 0 << "\n";

    testing::internal::CaptureStdout();
    gp.flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(gp.buffer.str(), "");

    gp.debug = true;
    gp << "unset border\n";
    testing::internal::CaptureStdout();
    gp.flush();
    gp.flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unset border\n");
    EXPECT_EQ(gp.closeAndWait(), 0);
}

TEST(Gnuplot, ChildThatEndedFailsTheFlushWithoutKillingTheCaller) {
    ScratchDir dir;
    Gnuplot gp(dir.script("quits.sh", "exit 0"));
    std::string msg;
    // A write can still succeed while the child is on its way out, since the pipe takes the text,
    // so the failure may come only at a later flush. The loop allows up to 2000 rounds of 5 ms,
    // about 10 s, and stops at the first exception. Without protection from SIGPIPE such a write
    // would end the whole test program.
    for (int i = 0; i < 2000 && msg.empty(); ++i) {
        try {
            gp << "plot x\n";
            gp.flush();
            usleep(5000);
        } catch (const ProcessException& e) {
            msg = e.what();
        }
    }
    EXPECT_EQ(msg, "gnuplot ended (exit status 0) before it had read all of its input, without a message");
}

// The installed gnuplot accepts every element kind as written here and
// renders it to a picture without a single complaint.
TEST(Gnuplot, InstalledGnuplotRendersAPlotWithoutComplaint) {
    if (!Process::isExecutable(Gnuplot::DEFAULT_PROGRAM)) GTEST_SKIP() << "no gnuplot installed";
    ScratchDir dir;
    const std::string png = dir.path("plot.png");

    GnuplotSplotElementLines walls;
    walls.setColorHex("#666666");
    walls.addSegment({0, 0, 0}, {1000, 0, 0});
    walls.addSegment({1000, 0, 0}, {1000, 800, 380});
    GnuplotSplotElementLines path;
    path.setCustomAttr("dashtype 3");
    path.setLineWidth(2);
    path.setTitle("path");
    path.add({100, 100, 0});
    path.add({500, 300, 0});
    path.add({600, 700, 380});
    GnuplotSplotElementPoints points;
    points.setPointSize(0.3f);
    points.setColorHex("#0000ff");
    points.add({200, 200, 0});
    points.add({300.333333f, 250, 0});
    GnuplotSplotElementColorPoints nodes;
    nodes.add({400, 400, 0}, 0.5f);
    nodes.add({420, 400, 0}, 1);
    // An element without points still sends its header and a closing "e", and gnuplot has to
    // accept that without a message.
    GnuplotSplotElementLines empty;
    GnuplotSplot splot;
    for (const GnuplotSplotElement* e :
         std::initializer_list<const GnuplotSplotElement*>{&walls, &nodes, &empty, &points, &path}) {
        splot.add(e);
    }

    // Gnuplot's complaints are passed on to this program's standard error, so the capture must
    // begin before the child starts and end after the object is gone.
    testing::internal::CaptureStderr();
    int status = -1;
    {
        Gnuplot gp;
        gp << "set terminal pngcairo size 320,240\n"
           << "set output '" << png << "'\n"
           << "set hidden3d front\nset ticslevel 0\nset cbrange[0.8:2.0]\n";
        gp.draw(splot);
        gp.flush();
        status = gp.closeAndWait();
    }
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(err, "");
    const std::string image = readFile(png);
    ASSERT_GT(image.size(), 8u);
    // These eight bytes are the signature that opens every PNG file, and the size check above
    // demands that something follows it.
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(Gnuplot, SummarizesTheLastErrorReportWithItsCommand) {
    struct Case {
        std::vector<std::string> lines;
        std::string summary;
    };
    // A report begins at the last line with a prompt and ends at the next blank line, so the
    // earlier error and the later warning in the second case are left out. The caret line is
    // dropped, runs of blanks shrink to one, the remaining lines are joined with "; " and the
    // command follows in brackets. Without a prompt the last line that is not blank is used, and a
    // prompt with nothing after it is returned as it stands.
    const std::vector<Case> cases = {
        {{"", "gnuplot> set foo", "             ^", "         line 0: unrecognized option - see 'help set'.",
          ""},
         "line 0: unrecognized option - see 'help set'. (in: set foo)"},
        {{"gnuplot> set foo", "   ^", "line 0: first", "", "gnuplot> set output '/x/y.png'",
          "                          ^", "         line 0:          cannot open file; output not changed",
          "system error: No such file or directory", "", "warning: later"},
         "line 0: cannot open file; output not changed; system error: No such file or directory (in: set "
         "output "
         "'/x/y.png')"},
        {{"warning: a", "  boom  at   the end  ", ""}, "boom at the end"},
        {{"gnuplot> plot x", ""}, "gnuplot> plot x"},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Gnuplot::summarizeErrors(c.lines), c.summary);
}

// gnuplot's complaints reach the program's standard error, marked as its own,
// and its last error is named.
TEST(Gnuplot, InstalledGnuplotsErrorIsPassedOnAndNamed) {
    if (!Process::isExecutable(Gnuplot::DEFAULT_PROGRAM)) GTEST_SKIP() << "no gnuplot installed";
    testing::internal::CaptureStderr();
    int status = -1;
    std::string last;
    {
        Gnuplot gp;
        gp << "set terminal dumb\nset output '/nonexistent/folder/x.txt'\n";
        gp.flush();
        status = gp.closeAndWait();
        // The error is fetched after closeAndWait(), when the child has ended and its messages are
        // complete, and before the object goes out of scope.
        last = gp.lastError();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Gnuplot gives up at the first error when its commands do not come from a terminal, hence the
    // exit status 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(last.find("cannot open file"), std::string::npos) << last;
    EXPECT_NE(last.find("(in: set output '/nonexistent/folder/x.txt')"), std::string::npos) << last;
    // The first "gnuplot: " is the mark added to each passed-on line, and "gnuplot> " after it is
    // the program's own echo of its prompt.
    EXPECT_NE(err.find("gnuplot: gnuplot> set output '/nonexistent/folder/x.txt'\n"), std::string::npos)
        << err;
}

TEST(Gnuplot, GnuplotThatTakesNoInputEndsTheFlushAfterTheStallBound) {
    ScratchDir dir;
    Orvel::ProcessSettings s = Gnuplot::defaultSettings();
    // Only the stall bound differs from the defaults; 50 ms keeps the test short and appears in
    // the message as 0.05 s.
    s.stall = std::chrono::milliseconds(50);
    // With exec the sleep takes the place of the shell, so the process that has to be ended is the
    // direct child.
    Gnuplot gp(dir.script("deaf.sh", "exec sleep 1000"), s);
    // A million bytes are far more than a pipe holds by default on Linux (64 KiB). A shorter text
    // would fit into the pipe, and flush() could succeed although nobody reads it.
    gp << std::string(1000000, '\n');
    try {
        gp.flush();
        FAIL() << "no failure";
    } catch (const ProcessException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "gnuplot has taken none of its input for 0.05 s; it hangs or waits for "
                  "something else, so the run stops here");
    }
}
