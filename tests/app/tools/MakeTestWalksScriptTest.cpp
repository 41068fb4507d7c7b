/*
 * Runs scripts/make-test-walks through a shell with faulty command lines and checks each refusal
 * three ways: exit status 2, the text the run gave back, and an output folder that still does not
 * exist. Both tests use the same folder name and remove it first, because a leftover from an
 * earlier run would fail the last check.
 */
#include "tests/support/ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The single quotes belong to the string, so a source path with spaces stays one shell word.
const std::string SCRIPT = "'" ORVEL_SOURCE_DIR "/scripts/make-test-walks'";

// A bad command line is refused before anything is built or written: the
// output folder is not even created.
TEST(MakeTestWalksScript, RefusesABadFirstSeedBeforeWritingAnything) {
    const fs::path out = fs::path(ORVEL_BINARY_DIR) / "make-test-walks-refused";
    fs::remove_all(out);
    // 1000000000 is one above the largest accepted value; the empty seed still reaches the script
    // as an argument because of the quotes.
    for (const char* seed : {"x", "-5", "1e3", "", "12.5", "1000000000"}) {
        for (const std::string& form :
             {std::string("--first-seed '") + seed + "'", std::string("'--first-seed=") + seed + "'"}) {
            const auto [status, text] = runShell(SCRIPT + " " + form + " '" + out.string() + "'");
            EXPECT_EQ(status, 2) << form << "\n" << text;
            EXPECT_NE(
                text.find(std::string("--first-seed: expected a whole number from 0 to 999999999, got '") +
                          seed + "'"),
                std::string::npos)
                << form << "\n"
                << text;
            EXPECT_FALSE(fs::exists(out)) << form;
        }
    }
}

TEST(MakeTestWalksScript, RefusesAWrongCommandLineWithItsUsage) {
    const fs::path out = fs::path(ORVEL_BINARY_DIR) / "make-test-walks-refused";
    fs::remove_all(out);
    const std::string folder = "'" + out.string() + "'";
    // In turn: nothing at all, an option without its value, an unknown option, a second folder,
    // and a valid seed without a folder.
    for (const std::string& args : {std::string(""), std::string("--first-seed"), "--seed 3 " + folder,
                                    folder + " second", std::string("--first-seed 201")}) {
        const auto [status, text] = runShell(SCRIPT + " " + args);
        EXPECT_EQ(status, 2) << args << "\n" << text;
        EXPECT_NE(text.find("Usage: scripts/make-test-walks [--first-seed N] OUT_DIR"), std::string::npos)
            << args << "\n"
            << text;
        EXPECT_FALSE(fs::exists(out)) << args;
    }
}

} // namespace
