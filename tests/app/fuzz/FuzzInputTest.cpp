// The pieces the fuzz targets share: how one input is framed into several
// files, and that the files of an input are gone when it ends.

#include "tests/fuzz/FuzzInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Copies each piece into a string of its own, so that the result can be compared with a plain list
// and holds no view into the input.
std::vector<std::string> split(const std::string& input, const size_t parts) {
    std::vector<std::string> res;
    for (const std::string_view p :
         fuzzSplit(reinterpret_cast<const uint8_t*>(input.data()), input.size(), parts))
        res.emplace_back(p);
    return res;
}

// Binary mode keeps each byte as it was written, a NUL or a carriage return included. A file that
// cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzInput, InputsSplitAtLinesHoldingOnlyTwoDashes) {
    struct Case {
        std::string input;
        std::vector<std::string> parts;
    };
    // Three parts are asked for in each case, so three are expected: a file the input does not
    // reach is empty, not absent.
    const std::vector<Case> cases = {
        {"", {"", "", ""}},
        {"log\n", {"log\n", "", ""}},
        {"log\n--\nsteps\n--\nturns\n", {"log\n", "steps\n", "turns\n"}},
        {"--\n--\nturns", {"", "", "turns"}},
        {"log\n--", {"log\n", "", ""}},
        {"log\n--\n", {"log\n", "", ""}},
        // the last file takes the rest, separators included
        {"a\n--\nb\n--\nc\n--\nd\n", {"a\n", "b\n", "c\n--\nd\n"}},
        // a separator is a whole line of exactly two dashes
        {"a--\n-- \n---\n x\n", {"a--\n-- \n---\n x\n", "", ""}},
        {"a\n--\r\nb", {"a\n--\r\nb", "", ""}},
        {"--x\n--\n", {"--x\n", "", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.input, 3), c.parts) << '"' << c.input << '"';
    // With a single part the first file is also the last, so the separator line stays in its text.
    EXPECT_EQ(split("a\n--\nb\n", 1), std::vector<std::string>{"a\n--\nb\n"});
}

TEST(FuzzInput, AnInputsFilesAreGoneWhenItEndsAlsoThroughAnException) {
    std::vector<std::string> paths;
    // The files object is local to the lambda, so it is destroyed on return and while the
    // exception unwinds; the paths are kept outside to be checked afterwards.
    const auto iteration = [&](const bool fail) {
        FuzzFiles files;
        // The length 9 is the eight characters plus the literal's closing NUL. Without it the view
        // would end at the inner NUL, after six characters.
        paths.push_back(files.write("log.csv", std::string_view("1;6;x\n\0z", 9)));
        paths.push_back(files.write("Steps2.txt", ""));
        EXPECT_EQ(readFile(paths[paths.size() - 2]), std::string("1;6;x\n\0z", 9));
        EXPECT_TRUE(std::filesystem::exists(paths.back()));
        if (fail) throw std::runtime_error("the input failed");
    };
    iteration(false);
    EXPECT_THROW(iteration(true), std::runtime_error);

    // Two files from each of two iterations; the count shows that the failing one also got as far
    // as writing both.
    ASSERT_EQ(paths.size(), 4u);
    for (const std::string& p : paths) {
        EXPECT_EQ(std::filesystem::path(p).parent_path(), FuzzTempDir::get().getPath()) << p;
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
    }
    EXPECT_TRUE(std::filesystem::is_directory(FuzzTempDir::get().getPath()));
}

} // namespace
