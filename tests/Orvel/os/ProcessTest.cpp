/*
 * Runs shell scripts as real children of Process and checks what reached them, how they ended and
 * what the caller is told. A test puts its script into a ScratchDir, starts it, feeds it with <<
 * and flush, then calls closeAndWait or lets the Process go out of scope. The directory is
 * declared before the Process, so the child is gone before its files are removed. What a copying
 * child wrote is read only after closeAndWait, when the file is complete.
 */
#include "Orvel/os/Process.h"
#include "tests/Orvel/os/ChildScripts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <sys/time.h>
#include <sys/wait.h>

using Orvel::Process;
using Orvel::ProcessException;

namespace {

// Feeds the child until a write fails; a child that has ended must make flush
// throw, however long it took to end. Returns the message, or "" if all writes succeeded.
std::string flushUntilFailure(Process& p) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // One flush is not enough: the pipe takes text until its reading end is closed, even if the
    // child is about to exit. At 12 bytes every 5 ms, 10 s send at most about 24000 bytes, less
    // than the 65536 a Linux pipe holds by default, so a child that merely does not read cannot
    // block the loop.
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            p << "plot sin(x)\n";
            p.flush();
        } catch (const ProcessException& e) {
            return e.what();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "";
}

bool processExists(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the process is there. A failure other than
    // ESRCH, such as EPERM, still means that it exists.
    return kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

TEST(Process, ChildReceivesExactlyWhatWasFlushedInOrder) {
    ScratchDir dir;
    const std::string out = dir.path("out.txt");
    Process p(dir.copyToFile(out), "copy");

    p << "set ticslevel 0\n";
    p << std::string("splot '-'\n1 2 3\ne\n");
    p.flush();
    // With nothing new buffered, a further flush must not send the earlier text again.
    p.flush();
    p.flush();
    // Never flushed, so it must be missing from the file: closing drops it instead of sending it.
    p << "unsent";

    const int status = p.closeAndWait(5000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(out), "set ticslevel 0\nsplot '-'\n1 2 3\ne\n");
}

TEST(Process, BlocksLargerThanThePipeSurviveInterruptedWrites) {
    ScratchDir dir;
    const std::string out = dir.path("out.txt");

    // A timer signal without SA_RESTART interrupts the blocked write again and
    // again, which makes write return short counts or EINTR.
    struct sigaction sa {};
    // An empty handler is needed: an ignored signal would not interrupt write, and the default
    // action of SIGALRM would end the test program.
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    // First expiry and interval are both 200 microseconds, up to 5000 signals a second.
    itimerval every{{0, 200}, {0, 200}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);

    std::string block;
    // The running number makes the lines differ, so a lost, repeated or swapped part shows in the
    // comparison.
    for (int i = 0; block.size() < 4u * 1024 * 1024; ++i) block += std::to_string(i) + " 0.5 380\n";
    {
        Process p(dir.copyToFile(out), "copy");
        p << block;
        p.flush();
        // A zero value disarms the timer. This must come before the old SIGALRM action is restored
        // below, or a late signal would meet that action.
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        const int status = p.closeAndWait(10000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    sigaction(SIGALRM, &old, nullptr);

    const std::string got = readFile(out);
    EXPECT_EQ(got.size(), block.size());
    // Compared as a bool so that a failure does not print megabytes of text.
    EXPECT_TRUE(got == block);
}

TEST(Process, DestructionKillsAndReapsAChildThatWouldRunForever) {
    ScratchDir dir;
    const std::string pidFile = dir.path("pid");
    // The move makes the pid file appear complete or not at all. exec keeps the shell's pid, so
    // the number written is that of the sleep.
    const std::string prog = dir.script("forever.sh", "echo $$ > '" + pidFile + ".tmp'; mv '" + pidFile +
                                                          ".tmp' '" + pidFile + "'; exec sleep 1000");
    pid_t pid = 0;
    {
        Process p(prog, "forever");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (readFile(pidFile).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid = std::stoi(readFile(pidFile));
        ASSERT_TRUE(processExists(pid));
    }
    // A zombie would still exist; a reaped child is gone.
    EXPECT_FALSE(processExists(pid));
}

TEST(Process, CloseAndWaitReportsTheExitStatusOrKillsAfterTheTimeout) {
    ScratchDir dir;
    {
        Process p(dir.script("three.sh", "cat > /dev/null; exit 3"), "three");
        const int status = p.closeAndWait(5000);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        // The child has already been waited for, so there is nothing left to report.
        EXPECT_THROW(p.closeAndWait(10), ProcessException);
    }
    {
        Process p(dir.script("deaf.sh", "exec sleep 1000"), "deaf");
        // sleep does not read its input, so closing it has no effect and the 50 ms run out.
        const int status = p.closeAndWait(50);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
}

TEST(Process, MissingOrNonExecutableProgramFailsBeforeForking) {
    ScratchDir dir;
    const std::string plain = dir.path("plain.txt");
    std::ofstream(plain) << "not a program\n";
    // The empty name gives the scratch directory itself, which exists and has its execute bit set
    // but is no program.
    for (const std::string& path : {dir.path("missing"), dir.path(""), plain}) {
        try {
            Process p(path, "x");
            ADD_FAILURE() << "no failure for " << path;
        } catch (const ProcessException& e) {
            EXPECT_EQ(std::string(e.what()), "program not found or not executable: " + path);
        }
    }
}

// The test process must survive writing to an ended child (no SIGPIPE death)
// and get the write failure instead.
TEST(Process, ChildThatEndedMakesFlushThrow) {
    ScratchDir dir;
    const std::string garbage = dir.path("garbage");
    std::ofstream(garbage) << "\x7f"
                           << "not an executable image\n";
    // The execute bits carry the file past the check made before forking, so the failure happens
    // in the child, which ends with status 127.
    std::filesystem::permissions(garbage, std::filesystem::perms::owner_all);

    {
        Process p(dir.script("quits.sh", "exit 0"), "quits");
        EXPECT_EQ(flushUntilFailure(p),
                  "quits.sh ended (exit status 0) before it had read all of its input, without a message");
    }
    {
        testing::internal::CaptureStderr();
        std::string msg;
        {
            Process p(garbage, "garbage");
            msg = flushUntilFailure(p);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // The child's own complaint is kept for the message, not passed on.
        EXPECT_EQ(msg, "garbage ended (exit status 127): error while executing process: " + garbage);
        EXPECT_EQ(err, "");
    }
}

TEST(Process, FailedWriteLeavesSigpipeUnblockedAndNotPending) {
    ScratchDir dir;
    Process p(dir.script("quits.sh", "exit 0"), "quits");
    ASSERT_FALSE(flushUntilFailure(p).empty());

    sigset_t mask;
    // With a null set the call changes nothing and only reads the mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));
    sigset_t pending;
    // A SIGPIPE left pending would strike later, as soon as someone unblocked it.
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}
