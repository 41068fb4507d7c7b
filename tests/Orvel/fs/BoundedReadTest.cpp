// The bounded reading every reader shares: what lies within a bound is
// delivered whole and in order, the first byte past it ends the reading
// with the file, the line or byte and the bound, for regular files and
// pipes alike; a byte order mark before the first line is skipped.

#include "Orvel/fs/BoundedRead.h"
#include "tests/support/Thrown.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Orvel::BoundedInput;
using Orvel::ReadBounds;
using ::testing::HasSubstr;

namespace {

class Bounded : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char name[] = "/tmp/orvel-bounded-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& text) const {
        const std::string path = dir + "/in.txt";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

struct LineCase {
    const char* name;
    std::string text;
    size_t maxLine;
    // the lines delivered before the end or the refusal
    std::vector<std::string> delivered;
    // empty: the file is read to its end
    std::string refusal;
};

const std::string L4096(4096, 'x');

const std::vector<LineCase> LINE_CASES = {
    {"lines at the bound", "abcd\nefg\r\n\nij", 4, {"abcd", "efg", "", "ij"}, ""},
    {"a line one past it", "abcd\nabcde\nok\n", 4, {"abcd"}, ":2: the line is longer than 4 bytes"},
    {"a last line without end", "ab\nabcde", 4, {"ab"}, ":2: the line is longer than 4 bytes"},
    {"a byte order mark", "\xEF\xBB\xBFh\nx\xEF\xBB\xBF\n", 8, {"h", "x\xEF\xBB\xBF"}, ""},
    // Lines across the 64 KiB reads of the buffer.
    {"long lines across reads",
     L4096 + "\n" + std::string(70000, 'y') + "\n",
     70000,
     {L4096, std::string(70000, 'y')},
     ""},
    {"a long line across reads",
     L4096 + "\n" + std::string(70001, 'y') + "\n",
     70000,
     {L4096},
     ":2: the line is longer than 70000 bytes"},
};

TEST_F(Bounded, LinesWithinTheBoundAreDeliveredAndTheFirstBeyondItIsRefusedByItsLine) {
    for (const LineCase& c : LINE_CASES) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.text);
        BoundedInput in(path, "test file", ReadBounds::MAX_FILE_BYTES, c.maxLine);
        ASSERT_TRUE(in.open(path));
        std::vector<std::string> got;
        const std::string msg = thrown([&] {
            for (std::string line; in.getLine(line);) got.push_back(line);
        });
        EXPECT_EQ(got, c.delivered);
        if (c.refusal.empty()) {
            EXPECT_EQ(msg, "<nothing thrown>");
        } else {
            EXPECT_THAT(msg, HasSubstr(path + c.refusal));
            EXPECT_THAT(msg, HasSubstr("expected a test file"));
        }
    }
}

TEST_F(Bounded, TheByteBoundHoldsForFilesAndPipes) {
    const std::string exact = write("0123456789");
    BoundedInput atBound(exact, "test file", 10, ReadBounds::NO_LINE_BOUND);
    ASSERT_TRUE(atBound.open(exact));
    EXPECT_EQ(atBound.readAll(), "0123456789");
    EXPECT_EQ(atBound.offset(), 10u);

    // A regular file is refused by its size, before any of it is read.
    BoundedInput larger(exact, "test file", 9, ReadBounds::NO_LINE_BOUND);
    EXPECT_EQ(thrown([&] { larger.open(exact); }),
              exact +
                  ": byte 10: the file is larger than 9 bytes; expected a test file of at most that size");

    // A FIFO has no size: it is read up to the bound, then refused.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << std::string(100000, 'z'); });
    BoundedInput piped(fifo, "test file", 70000, ReadBounds::NO_LINE_BOUND);
    ASSERT_TRUE(piped.open(fifo));
    std::string got;
    const std::string msg = thrown([&] {
        while (piped.sgetc() != std::char_traits<char>::eof()) got += static_cast<char>(piped.sbumpc());
    });
    piped.close();
    writer.join();
    EXPECT_EQ(got, std::string(70000, 'z'));
    EXPECT_EQ(msg, fifo + ": byte 70001: the file is larger than 70000 bytes; expected a test file of at "
                          "most that size");
}

TEST_F(Bounded, ADirectoryOrAMissingFileIsTheCallersErrorNamingIt) {
    EXPECT_EQ(thrown([&] { Orvel::readWholeFile<std::runtime_error>(dir, "test file", "a file"); }),
              "the test file '" + dir + "' is a directory, expected a file");
    EXPECT_EQ(thrown([&] { Orvel::readWholeFile<std::runtime_error>(dir + "/none", "test file", "a file"); }),
              "cannot open the test file '" + dir + "/none' for reading: No such file or directory");
    const std::string path = write("a\nb\n");
    EXPECT_EQ(Orvel::readWholeFile<std::runtime_error>(path, "test file", "a file"), "a\nb\n");
}

} // namespace
