/*
 * Checks how a file name becomes an absolute path, when an entry counts as existing, and how
 * characters are replaced in place. Tests that depend on the working directory use a fixture that
 * enters a fresh directory under /tmp before each test and leaves it afterwards. The expected
 * paths are plain joins: dots and doubled slashes stay as written, and only backslashes become
 * slashes.
 */
#include "Orvel/fs/File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using Orvel::File;

namespace {

// Runs each test inside a fresh temporary working directory.
class FileInTempDir : public ::testing::Test {
protected:
    std::filesystem::path oldDir;
    std::string dir;

    void SetUp() override {
        oldDir = std::filesystem::current_path();
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array, not a pointer to a literal.
        char name[] = "/tmp/orvel-file-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        // Go back first: otherwise the process would be left in a deleted working directory.
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }
};

} // namespace

TEST_F(FileInTempDir, RelativeNamesAreJoinedToTheWorkingDirectory) {
    EXPECT_EQ(File::getWorkingDir(), dir);
    EXPECT_EQ(File("plan.svg").getAbsolutePath(), dir + "/plan.svg");
    EXPECT_EQ(File("./a/../b.svg").getAbsolutePath(), dir + "/./a/../b.svg");
    EXPECT_EQ(File("sub\\plan.svg").getAbsolutePath(), dir + "/sub/plan.svg");
    EXPECT_EQ(File("x").getAbsolutePath(), dir + "/x");
}

TEST_F(FileInTempDir, AbsoluteNamesAreKeptButUnified) {
    EXPECT_EQ(File("/x/y.svg").getAbsolutePath(), "/x/y.svg");
    EXPECT_EQ(File("/x//y.svg").getAbsolutePath(), "/x//y.svg");
    EXPECT_EQ(File("C:\\maps\\a.svg").getAbsolutePath(), "C:/maps/a.svg");
}

TEST_F(FileInTempDir, EmptyNameIsRejected) {
    try {
        File f("");
        FAIL() << "accepted an empty name as " << f.getAbsolutePath();
    } catch (const Orvel::Exception& e) {
        EXPECT_STREQ(e.what(), "a file name must not be empty");
    }
}

TEST_F(FileInTempDir, ExistsForFilesAndDirectoriesOnly) {
    std::ofstream("plan.svg") << "x";
    std::filesystem::create_directory("sub");
    EXPECT_TRUE(File("plan.svg").exists());
    EXPECT_TRUE(File("sub").exists());
    EXPECT_FALSE(File("missing.svg").exists());
}

TEST(File, ReplaceCharReplacesEveryOccurrence) {
    std::string s = "a.b.c";
    File::replaceChar(s, '.', '-');
    EXPECT_EQ(s, "a-b-c");
    std::string path = "\\\\server\\x";
    File::unify(path);
    EXPECT_EQ(path, "//server/x");
}
