// cmake --install puts every program into PREFIX/bin, where it runs by
// itself: it prints its version from anywhere, finds the bundled site from
// the project folder, and says where it looked for it from elsewhere.
//
// Needs the programs built beside the test.

#include "tests/app/eval/ProgramRun.h"
#include "tests/support/ProjectVersion.h"
#include "tests/support/ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the install once for the suite, as the tests only read its result. Set-up does not judge
// the outcome; it keeps exit status and output in `installed`, so each test first asserts a status
// of 0 and shows the output if that fails.
class Install : public ::testing::Test {
protected:
    // A pointer, so that the folder is made in set-up and given up in tear-down instead of living
    // from program start to exit.
    static inline TempDir* prefix = nullptr;
    static inline std::pair<int, std::string> installed;

    static void SetUpTestSuite() {
        prefix = new TempDir();
        installed = runShell(quoted(ORVEL_CMAKE_COMMAND) + " --install " + quoted(ORVEL_BINARY_DIR) +
                             " --prefix " + quoted(prefix->getPath()));
    }
    static void TearDownTestSuite() {
        delete prefix;
        prefix = nullptr;
    }

    static std::string bin(const std::string& program) { return prefix->getPath() + "/bin/" + program; }
};

TEST_F(Install, putsEveryProgramIntoBinWhereItPrintsItsVersion) {
    ASSERT_EQ(installed.first, 0) << installed.second;
    for (const std::string& program :
         std::vector<std::string>{"orvel-eval", "orvel-import", "orvel-calibrate", "simulate_walk"}) {
        ASSERT_TRUE(std::filesystem::exists(bin(program))) << program << "\n" << installed.second;
        // A new working folder for each program, so nothing in the project folder can help it
        // start.
        const TempDir elsewhere;
        const ProgramRun r = runProgramFile(bin(program), {"--version"}, elsewhere.getPath());
        EXPECT_EQ(r.status, 0) << program << ": " << r.err;
        EXPECT_EQ(r.out, program + " " + projectVersion() + "\n");
    }
}

TEST_F(Install, theInstalledProgramFindsTheBundledSiteFromTheProjectFolderOnly) {
    ASSERT_EQ(installed.first, 0) << installed.second;
    // Both runs use the same installed file and arguments and differ only in the working folder,
    // from which the default site path is resolved.
    const ProgramRun here = runProgramFile(bin("orvel-eval"), {"--list-datasets"}, SOURCE_DIR);
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_TRUE(startsWith(here.out, "path1 (default)\n")) << here.out;

    const TempDir elsewhere;
    const ProgramRun away = runProgramFile(bin("orvel-eval"), {"--list-datasets"}, elsewhere.getPath());
    // The command line itself is valid; it is the missing site file that ends the run with 1.
    EXPECT_EQ(away.status, 1);
    EXPECT_NE(away.err.find("cannot open the site file './measurements/bergwerk/site.toml'"),
              std::string::npos)
        << away.err;
    EXPECT_NE(away.err.find("run the program from the folder that holds measurements/, or give another with "
                            "--site FILE"),
              std::string::npos)
        << away.err;
}

} // namespace
