// Process::spawn(): a child on files that leads its own process group, dies
// with the thread that started it, inherits only the descriptors it is given,
// and a program that cannot start is told, not lost in the child. FileLock:
// one holder at a time, released when the holder goes.

#include "Orvel/os/FileLock.h"
#include "Orvel/os/Process.h"
#include "tests/Orvel/os/ChildScripts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using Orvel::FileLock;
using Orvel::Process;
using Orvel::ProcessException;
using Orvel::SpawnSettings;

namespace {

// Field `n` (from 3, the state) of /proc/PID/stat; empty when the process is gone.
std::string statField(const pid_t pid, const int n) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in field 2 stands in parentheses and may itself hold spaces or a ')', so
    // the last ')' is the only sure end of it: in "12 (a) b) S 1 12" a split at blanks would
    // miscount.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return "";
    // Skipping ") " makes the state the first word read, which is why the count below starts at 3;
    // for n = 5 it reads state, parent and process group and keeps the last.
    std::istringstream in(stat.substr(end + 2));
    std::string f;
    for (int i = 3; i <= n && (in >> f); ++i) {
    }
    return f;
}

// A child that has ended keeps its /proc entry as a zombie until it is waited for, so an entry
// alone does not prove that it runs.
bool alive(const pid_t pid) {
    const std::string state = statField(pid, 3);
    return !state.empty() && state != "Z" && state != "X";
}

// Blocks until the child ends and reaps it, after which its /proc entry is gone. The raw wait
// status is returned, to be taken apart with WIFEXITED and WEXITSTATUS.
int waitFor(const pid_t pid) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    return ws;
}

TEST(ProcessSpawn, theChildWritesItsFilesInAGroupOfItsOwnWithOnlyTheDescriptorsItIsGiven) {
    ScratchDir dir;
    // Close-on-exec is set here, so this descriptor can reach the child only because `inherited`
    // names it.
    const int kept = ::open(dir.path("kept").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Opened without close-on-exec, as a careless library might.
    const int leaked = ::open(dir.path("leaked").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(kept, 0);
    ASSERT_GE(leaked, 0);
    const std::string child =
        dir.script("child.sh", "echo out; echo err >&2; for fd in " + std::to_string(kept) + " " +
                                   std::to_string(leaked) +
                                   "; do [ -e /proc/$$/fd/$fd ] && echo \"open $fd\" >&2; done; exit 3");
    SpawnSettings s;
    s.output = dir.path("out.txt");
    s.error = dir.path("err.txt");
    s.inherited = {kept};
    // The old text must be gone after the first run, which leaves appendError at its default.
    std::ofstream(s.error) << "before\n";
    const pid_t pid = Process::spawn({child}, s);
    // Must come before waitFor(): even if the script has already ended, its unreaped entry still
    // shows the group.
    EXPECT_EQ(statField(pid, 5), std::to_string(pid)) << "the child leads its own process group";
    const int ws = waitFor(pid);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 3);
    EXPECT_EQ(readFile(s.output), "out\n");
    EXPECT_EQ(readFile(s.error), "err\nopen " + std::to_string(kept) + "\n");

    // The second run adds a bare "err" line: nothing is inherited now, so the script finds neither
    // descriptor open.
    s.appendError = true;
    s.ownGroup = false;
    s.inherited.clear();
    const pid_t again = Process::spawn({child}, s);
    EXPECT_EQ(statField(again, 5), std::to_string(getpgrp()));
    waitFor(again);
    EXPECT_EQ(readFile(s.error), "err\nopen " + std::to_string(kept) + "\nerr\n");
    ::close(kept);
    ::close(leaked);
}

TEST(ProcessSpawn, aChildThatCannotStartIsAnErrorNamingTheProgramAndTheReason) {
    ScratchDir dir;
    const std::string plain = dir.path("plain");
    // A file made by ofstream has no execute bit, hence the refused permission.
    std::ofstream(plain) << "not a program\n";
    struct Case {
        std::string program;
        SpawnSettings settings;
        std::string says;
    };
    SpawnSettings unwritable;
    unwritable.output = dir.path("no/such/folder/out.txt");
    for (const Case& c :
         {Case{dir.path("missing"), {}, "cannot start '" + dir.path("missing") + "': No such file"},
          Case{plain, {}, "cannot start '" + plain + "': Permission denied"},
          Case{"/bin/true", unwritable,
               "cannot open the output file '" + unwritable.output + "' of '/bin/true'"}}) {
        // Stays empty if spawn() does not throw, and the search below then fails the test.
        std::string message;
        try {
            Process::spawn({c.program}, c.settings);
        } catch (const ProcessException& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

// The parent here is a process of its own that spawns a long child and
// ends: by SIGKILL, which it cannot catch, or on its own.
TEST(ProcessSpawn, theChildDiesWithItsParentUnlessAskedNotTo) {
    for (const int deathSignal : {SIGKILL, SIGTERM, 0}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t parent = fork();
        if (parent == 0) {
            SpawnSettings s;
            s.parentDeathSignal = deathSignal;
            const pid_t child = Process::spawn({"/bin/sleep", "30"}, s);
            // The test cannot know the pid of its grandchild, so it comes through the pipe;
            // reading it also proves that the spawn is done before the parent is killed.
            [[maybe_unused]] const ssize_t n = ::write(fds[1], &child, sizeof child);
            pause();
            _exit(0);
        }
        ::close(fds[1]);
        pid_t child = 0;
        ASSERT_EQ(::read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
        ::close(fds[0]);
        kill(parent, SIGKILL);
        waitFor(parent);
        // The death signal takes effect some time after the parent's end, and a grandchild cannot
        // be waited for with waitpid, so this polls for up to 500 × 10 ms = 5 s.
        for (int i = 0; deathSignal != 0 && i < 500 && alive(child); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(alive(child), deathSignal == 0) << "death signal " << deathSignal;
        // Without a death signal the sleeper outlives its parent and has to be ended here.
        if (deathSignal == 0) kill(child, SIGKILL);
    }
}

TEST(FileLock, oneHolderAtATimeAndTheTextIsTheHoldersUntilTheLockIsTaken) {
    ScratchDir dir;
    const std::string file = dir.path("lock");
    std::optional<FileLock> first = FileLock::tryTake(file);
    ASSERT_TRUE(first.has_value());
    first->describe("pid 1\nhost h\n");
    // The shorter text must replace the longer one whole, with no "host h" line left behind.
    first->describe("pid 2\n");
    EXPECT_EQ(FileLock::text(file), "pid 2\n");
    // The lock is refused even to the process that already holds it.
    EXPECT_FALSE(FileLock::tryTake(file).has_value());
    EXPECT_EQ(FileLock::text(file), "pid 2\n") << "a refused taker leaves the holder's text";

    // A child that inherits the lock holds it as long as it runs.
    SpawnSettings s;
    s.inherited = {first->descriptor()};
    const pid_t child = Process::spawn({"/bin/sleep", "30"}, s);
    // Gives up this process's hold; the descriptor inherited by the child still keeps the lock.
    first.reset();
    EXPECT_FALSE(FileLock::tryTake(file).has_value());
    kill(child, SIGKILL);
    // Once the child is reaped its descriptors are closed, so the next attempt cannot race with
    // its end.
    waitFor(child);
    EXPECT_TRUE(FileLock::tryTake(file).has_value());

    // A lock held elsewhere gives an empty optional, whereas a file that cannot be opened throws.
    std::string message;
    try {
        FileLock::tryTake(dir.path("no/such/lock"));
    } catch (const ProcessException& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("cannot open the lock file '" + dir.path("no/such/lock") + "'"), std::string::npos)
        << message;
}

} // namespace
