// Every program prints its name and the one version of the project, the
// version of project() in CMakeLists.txt, for --version, also among other
// options; the reports a run writes record the same version.
//
// Needs the programs built beside the test.

#include "app/Version.h"
#include "tests/app/eval/ProgramRun.h"
#include "tests/support/ProjectVersion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every program with options that would write a file.
struct Program {
    std::string name;
    std::vector<std::string> writing;
};
const std::vector<Program> PROGRAMS = {{"orvel-eval", {"--headless", "--csv", "x.csv"}},
                                       {"orvel-import", {"log.txt", "--out", "x"}},
                                       {"orvel-calibrate", {"dir", "--out", "x.csv"}},
                                       {"simulate_walk", {"--path", "29,28", "--out", "x"}}};

TEST(Version, isTheProjectsVersion) {
    EXPECT_EQ(ProgramVersion::NUMBER, projectVersion());
    EXPECT_EQ(ProgramVersion::line("orvel-eval"), "orvel-eval " + projectVersion());
}

TEST(Version, everyProgramPrintsItsNameAndVersionOnOneLineAndDoesNothingElse) {
    for (const Program& p : PROGRAMS) {
        std::vector<std::string> before = p.writing, after = {"--version"};
        before.push_back("--version");
        after.insert(after.end(), p.writing.begin(), p.writing.end());
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, before, after}) {
            const TempDir cwd;
            const ProgramRun r = runProgramFile(ORVEL_BINARY_DIR "/" + p.name, args, cwd.getPath());
            EXPECT_EQ(r.status, 0) << p.name << ": " << r.err;
            EXPECT_EQ(r.out, p.name + " " + projectVersion() + "\n") << p.name;
            EXPECT_EQ(r.err, "") << p.name;
            EXPECT_TRUE(std::filesystem::is_empty(cwd.getPath())) << p.name;
        }
    }
}

TEST(Version, aBadCommandLineBesideTheVersionIsStillRefused) {
    for (const Program& p : PROGRAMS) {
        const ProgramRun r = runProgramFile(ORVEL_BINARY_DIR "/" + p.name, {"--version", "--no-such-option"});
        EXPECT_EQ(r.status, 2) << p.name;
        EXPECT_EQ(r.out, "") << p.name;
        EXPECT_NE(r.err.find("unknown option '--no-such-option'"), std::string::npos)
            << p.name << ": " << r.err;
    }
}

} // namespace
