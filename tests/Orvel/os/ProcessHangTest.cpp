// A child that writes a lot, stops reading, or ends early must never block
// the program: its output is drained, a stuck write ends after the stall
// bound, and an early end is told with the child's status and last error line.
// Also what the child inherits: its three standard streams and nothing else.

#include "Orvel/os/Process.h"
#include "tests/Orvel/os/ChildScripts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using Orvel::Process;
using Orvel::ProcessException;
using Orvel::ProcessSettings;
using namespace std::chrono_literals;

namespace {

// A block several times larger than a pipe's buffer.
std::string bigBlock(const size_t bytes) {
    std::string block;
    for (int i = 0; block.size() < bytes; ++i) block += std::to_string(i) + " 0.5 380\n";
    return block;
}

ProcessSettings stallAfter(const std::chrono::milliseconds stall) {
    ProcessSettings s;
    s.stall = stall;
    return s;
}

// The message of the failing flush, or "" when it went through.
std::string flushFailure(Process& p, const std::string& text) {
    try {
        p << text;
        p.flush();
    } catch (const ProcessException& e) {
        return e.what();
    }
    return "";
}

} // namespace

// Without a reader of its output, such a child fills the pipe, stops reading
// its input, and both processes wait for each other for ever; the stall bound
// only turns that into a failure instead of a hung test.
TEST(ProcessHang, ChildThatWritesALotIsDrainedWhileItIsFed) {
    ScratchDir dir;
    const std::string out = dir.path("out.txt");
    struct Case {
        std::string name;
        std::string body;
        std::string lastErrorLine;
    };
    const std::string block = bigBlock(3000000);
    const std::string lastLine = block.substr(block.rfind('\n', block.size() - 2) + 1, std::string::npos);
    const std::vector<Case> cases = {
        {"before-reading.sh",
         "head -c 3000000 /dev/zero; yes 'warning: nothing to plot' | head -n 100000 >&2; exec cat > '" +
             out + "'",
         "warning: nothing to plot"},
        {"echoes-to-stderr.sh", "exec tee /dev/stderr > '" + out + "'",
         lastLine.substr(0, lastLine.size() - 1)},
        {"echoes-to-stdout.sh", "exec tee '" + out + "'", ""},
    };
    for (const Case& c : cases) {
        Process p(dir.script(c.name, c.body), c.name, stallAfter(5s));
        EXPECT_EQ(flushFailure(p, block), "") << c.name;
        const int status = p.closeAndWait(10000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << status;
        EXPECT_TRUE(readFile(out) == block) << c.name;
        EXPECT_EQ(p.lastError(), c.lastErrorLine) << c.name;
    }
}

TEST(ProcessHang, KeepsTheLastErrorLinesEachCutToItsBound) {
    ScratchDir dir;
    Process p(dir.script("talks.sh", "i=1; while [ $i -le 30 ]; do echo \"line $i\" >&2; i=$((i+1)); done\n"
                                     "head -c 5000 /dev/zero | tr '\\0' x >&2; printf '\\r\\n' >&2\n"
                                     "printf 'unfinished' >&2; cat > /dev/null"),
              "talks");
    p << "x\n";
    p.flush();
    ASSERT_EQ(p.closeAndWait(5000), 0);
    const std::vector<std::string> lines = p.errorLines();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "line 13");
    EXPECT_EQ(lines[17], "line 30");
    EXPECT_EQ(lines[18], std::string(1000, 'x') + " [...]");
    EXPECT_EQ(lines[19], "unfinished");
    EXPECT_EQ(p.lastError(), "unfinished");
}

TEST(ProcessHang, ChildThatStopsReadingEndsTheWriteAfterTheStallBound) {
    ScratchDir dir;
    struct Case {
        std::string body;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {"exec sleep 1000", ""},
        {"head -c 1000 > /dev/null; exec sleep 1000", ""},
        {"echo 'waiting for the mouse' >&2; exec sleep 1000", " (its last message: waiting for the mouse)"},
    };
    for (const Case& c : cases) {
        Process p(dir.script("stuck.sh", c.body), "stuck", stallAfter(100ms));
        // The message must not depend on how fast the child got to its line.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!c.tail.empty() && p.errorLines().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);

        const auto t0 = std::chrono::steady_clock::now();
        const std::string msg = flushFailure(p, bigBlock(1000000));
        const auto waited = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(msg,
                  "stuck.sh has taken none of its input for 0.1 s; it hangs or waits for something else, "
                  "so the run stops here" +
                      c.tail);
        EXPECT_GE(waited, 100ms);
        EXPECT_LT(waited, 10s);
        // Later flushes fail at once with the same account.
        EXPECT_EQ(flushFailure(p, "x\n"), msg);
    }
}

// Each pause is shorter than the bound, the whole feeding longer: the bound
// is on a write without progress, not on the whole block.
TEST(ProcessHang, SlowButSteadyReaderIsNotCutOff) {
    ScratchDir dir;
    const std::string out = dir.path("count.txt");
    // Six pauses of 0.1 s, each with 0.4 s to spare for starting head on a busy machine.
    Process p(dir.script("slow.sh", "i=0; while [ $i -lt 6 ]; do head -c 32768 > /dev/null; sleep 0.1; "
                                    "i=$((i+1)); done; wc -c > '" +
                                        out + "'"),
              "slow", stallAfter(500ms));
    const std::string block(320 * 1024, 'x');
    EXPECT_EQ(flushFailure(p, block), "");
    EXPECT_EQ(p.closeAndWait(5000), 0);
    EXPECT_EQ(std::stoul(readFile(out)), block.size() - 6 * 32768);
}

TEST(ProcessHang, ChildThatEndsEarlyIsNamedWithItsStatusAndLastErrorLine) {
    ScratchDir dir;
    struct Case {
        std::string body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"read l; echo 'gnuplot> plot' >&2; echo 'boom: cannot plot' >&2; exit 3",
         "early.sh ended (exit status 3): boom: cannot plot"},
        {"printf 'no line break at the end' >&2; exit 2",
         "early.sh ended (exit status 2): no line break at the end"},
        {"exit 0", "early.sh ended (exit status 0) before it had read all of its input, without a message"},
        {"echo 'dying' >&2; kill -9 $$", "early.sh ended (killed by signal 9 (SIGKILL)): dying"},
        {"exec 0<&-; echo 'input closed' >&2; exec sleep 1000",
         "early.sh closed its input but did not end within 0.1 s, so it was killed; its last message: input "
         "closed"},
    };
    for (const Case& c : cases) {
        Process p(dir.script("early.sh", c.body), "early", stallAfter(100ms));
        const std::string msg = flushFailure(p, bigBlock(1000000));
        EXPECT_EQ(msg, c.message);
        EXPECT_EQ(flushFailure(p, "x\n"), msg);
    }
}

TEST(ProcessHang, ErrorLinesAreEchoedWithThePrefixUpToTheLimit) {
    ScratchDir dir;
    ProcessSettings s;
    s.echoErrors = true;
    s.echoPrefix = "child: ";
    s.echoLimit = 3;
    testing::internal::CaptureStderr();
    {
        Process p(
            dir.script("talks.sh", "for i in 1 2 3 4 5; do echo \"warning $i\" >&2; done; cat > /dev/null"),
            "talks", s);
        p.closeAndWait(5000);
    }
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "child: warning 1\nchild: warning 2\nchild: warning 3\nchild: (further messages are not shown)\n");
}

// A descriptor this process opened without close-on-exec stays out of the child.
TEST(ProcessHang, ChildGetsNoOtherDescriptorOfTheParent) {
    ScratchDir dir;
    // High above the descriptors a shell uses for itself.
    const int opened = open("/dev/null", O_RDONLY);
    const int fd = fcntl(opened, F_DUPFD, 100);
    close(opened);
    ASSERT_GE(fd, 100);
    const std::string out = dir.path("fd.txt");
    Process p(dir.script("fds.sh", "if [ -e /proc/$$/fd/" + std::to_string(fd) +
                                       " ]; then echo inherited; else echo closed; fi > '" + out + "'"),
              "fds");
    EXPECT_EQ(p.closeAndWait(5000), 0);
    close(fd);
    EXPECT_EQ(readFile(out), "closed\n");
}

// A program started with its standard input closed gets a pipe end as
// descriptor 0; the child must still receive that pipe as its standard input.
TEST(ProcessHang, ChildGetsItsInputWhenThisProcessHasNoStandardInput) {
    ScratchDir dir;
    const std::string out = dir.path("out.txt");
    const int saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved, 0);
    close(STDIN_FILENO);
    int status = -1;
    {
        Process p(dir.copyToFile(out), "copy");
        p << "set ticslevel 0\n";
        p.flush();
        status = p.closeAndWait(5000);
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(out), "set ticslevel 0\n");
}
