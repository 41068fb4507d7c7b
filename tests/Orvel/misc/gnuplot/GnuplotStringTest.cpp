// Text given to gnuplot as data: quoting, the refusal of control characters,
// captions with stand-ins, file names, and a round trip through the installed
// gnuplot, which must print every hostile text back unchanged and run nothing.

#include "Orvel/misc/gnuplot/GnuplotString.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementLines.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementPoints.h"
#include "Orvel/os/Process.h"
#include "tests/Orvel/os/ChildScripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

using Orvel::GnuplotString;

namespace {

// Texts that would run a command or change gnuplot's reading of the line if
// they were not quoted, or quoted the wrong way.
const std::vector<std::string> HOSTILE = {
    "it's",
    "''",
    "'; system \"touch INJECTED\"; print '",
    "`touch INJECTED`",
    "@macro and @x",
    "system(\"touch INJECTED\")",
    "a;b # not a comment",
    "back\\slash\\",
    "\\n is two characters",
    "\"double\" quotes",
    "Ausgang Süd, 3. OG",
    "",
};

// Returns the message of the exception that f raises, or an empty text if it raises none, so a
// comparison with an expected message fails in that case too. Exceptions of other types pass
// through. The plain function pointer accepts only lambdas without captures.
std::string thrownBy(void (*f)()) {
    try {
        f();
    } catch (const Orvel::Exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(GnuplotString, LiteralDoublesALoneQuoteAndJoinsOtherQuotesAsPieces) {
    struct Case {
        std::string text;
        std::string literal;
    };
    // A single quote that follows another character is doubled inside the single-quoted text. A
    // quote at the very start, or a run of two or more, goes into a double-quoted piece instead,
    // and the pieces are joined with gnuplot's "." operator: a''b becomes 'a', "''" and 'b'.
    // Backquotes, @ and backslashes need no change within single quotes.
    const std::vector<Case> cases = {
        {"plain", "'plain'"},    {"", "''"},
        {"it's", "'it''s'"},     {"a'", "'a'''"},
        {"a'b'c", "'a''b''c'"},  {"'", "\"'\""},
        {"'s", "\"'\".'s'"},     {"a''b", "'a'.\"''\".'b'"},
        {"x'''", "'x'.\"'''\""}, {"`a` @b \"c\" \\d", "'`a` @b \"c\" \\d'"},
    };
    for (const Case& c : cases) EXPECT_EQ(GnuplotString::literal(c.text, "x"), c.literal) << c.text;
}

TEST(GnuplotString, ControlCharactersAreRefusedWithTheTextAndTheirPlace) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Places are counted from 1 and name the first offending character. The text with the zero
    // byte is built with an explicit length, since a plain C string would end before it.
    const std::vector<Case> cases = {
        {"a\nsystem \"touch X\"\n.png",
         "the --plot file name \"a\\nsystem \"touch X\"\\n.png\" has a line break at character 2"},
        {"\rX", "the --plot file name \"\\rX\" has a line break at character 1"},
        {"tab\there", "the --plot file name \"tab\\there\" has the control character 0x09 at character 4"},
        {std::string("nul\0x", 5),
         "the --plot file name \"nul\\x00x\" has the control character 0x00 at character 4"},
        {"del\x7f", "the --plot file name \"del\\x7f\" has the control character 0x7f at character 4"},
        // Counted in characters, not bytes: "Süd" is three.
        {"Süd\x1b[31m",
         "the --plot file name \"Süd\\x1b[31m\" has the control character 0x1b at character 4"},
    };
    for (const Case& c : cases) {
        try {
            GnuplotString::literal(c.text, "the --plot file name");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Orvel::Exception& e) {
            const std::string msg = e.what();
            // Only the beginning is compared in full; the advice that follows is searched for
            // separately, so its surrounding words may change.
            EXPECT_EQ(msg.substr(0, c.message.size()), c.message) << msg;
            EXPECT_NE(msg.find("use one without line breaks or other control characters"), std::string::npos);
            EXPECT_EQ(msg.find('\n'), std::string::npos) << "the message itself must stay on one line";
        }
        // The check must also refuse the same texts when called on its own, without building a
        // literal.
        EXPECT_THROW(GnuplotString::requireOneLine(c.text, "x"), Orvel::Exception);
    }
}

TEST(GnuplotString, TitlesShowControlCharactersAsQuestionMarks) {
    // Captions are for display, so a control character is replaced rather than refused, one
    // question mark for each. In the second case tab, zero byte and 0x7f give three marks, while
    // the bytes of a UTF-8 letter stay as they are.
    EXPECT_EQ(GnuplotString::title("recording in /tmp/a\nsystem \"touch X\"\n"),
              "'recording in /tmp/a?system \"touch X\"?'");
    EXPECT_EQ(GnuplotString::title(std::string("it's\t\0\x7fx", 8)), "'it''s???x'");
    EXPECT_EQ(GnuplotString::title("Süd"), "'Süd'");
}

TEST(GnuplotString, RelativeFileNamesBeginWithTheirFolder) {
    // An absolute path is only quoted. A relative one gets "./" in front, because gnuplot takes an
    // output name that begins with | as a command to pipe into, and expands a leading ~ to the
    // home folder.
    EXPECT_EQ(GnuplotString::fileName("/tmp/it's.png", "f"), "'/tmp/it''s.png'");
    EXPECT_EQ(GnuplotString::fileName("run.png", "f"), "'./run.png'");
    EXPECT_EQ(GnuplotString::fileName("|touch X", "f"), "'./|touch X'");
    EXPECT_EQ(GnuplotString::fileName("~/run.png", "f"), "'./~/run.png'");
    EXPECT_EQ(thrownBy([] { GnuplotString::fileName("", "the --plot file name"); }),
              "the --plot file name is empty; gnuplot needs the name of a file");
    // The message shows the name as given, without the added folder.
    EXPECT_EQ(thrownBy([] { GnuplotString::fileName("a\nb", "f"); }).substr(0, 40),
              "f \"a\\nb\" has a line break at character 2");
}

TEST(GnuplotString, PlotElementsQuoteTitlesAndColoursAndRefuseStylesThatEndTheCommand) {
    Orvel::GnuplotSplotElementLines lines;
    lines.setTitle("it's\n`x`");
    lines.setColorHex("#00ff00");
    std::stringstream ss;
    lines.addHeaderTo(ss);
    EXPECT_EQ(ss.str(), "'-' with lines   lw 1 lc rgb '#00ff00' title 'it''s?`x`'");

    Orvel::GnuplotSplotElementPoints points;
    // Colours and custom attributes are part of the command itself, so a line break in them is
    // refused by the setter and not only when the header is written. A title with a line break is
    // accepted and shown with a question mark.
    EXPECT_THROW(points.setColorHex("#00ff00'\nsystem 'touch X"), Orvel::Exception);
    EXPECT_THROW(points.setCustomAttr("dashtype 3\nsystem 'touch X'"), Orvel::Exception);
    points.setCustomAttr("dashtype 3");
    EXPECT_EQ(points.getCustomAttr(), "dashtype 3");
}

// The installed gnuplot prints every hostile text back as it was, and a file
// name given through fileName() names exactly that file: nothing is run.
TEST(GnuplotString, InstalledGnuplotTakesEveryLiteralVerbatim) {
    if (!Orvel::Process::isExecutable("/usr/bin/gnuplot")) GTEST_SKIP() << "no gnuplot installed";
    // And every text of quotes and letters up to five long.
    std::vector<std::string> texts = HOSTILE;
    // Bit i of the counter chooses a quote or the letter a for place i, so n = 3 with bits = 5
    // gives 'a'. The lengths 1 to 5 add 2 + 4 + 8 + 16 + 32 = 62 texts, covering every mix of
    // single quotes and runs at the start, middle and end.
    for (size_t n = 1; n <= 5; ++n)
        for (unsigned bits = 0; bits < (1u << n); ++bits) {
            std::string t;
            for (size_t i = 0; i < n; ++i) t += ((bits >> i) & 1u) != 0 ? '\'' : 'a';
            texts.push_back(t);
        }
    ScratchDir dir;
    const std::string printed = dir.path("printed.txt");
    const std::string script = dir.path("script.gp");
    std::ostringstream s;
    // The change of folder comes first, so that the relative output names below are created in the
    // scratch folder, where the checks look for them.
    s << "cd " << GnuplotString::literal(dir.path(""), "the folder") << "\n";
    // From here on print writes into this file, one line per text, until the bare "set print"
    // closes it.
    s << "set print " << GnuplotString::fileName(printed, "the print file") << "\n";
    for (const std::string& t : texts) s << "print " << GnuplotString::literal(t, "text") << "\n";
    s << "set print\nset terminal dumb\n";
    const std::vector<std::string> names = {"|touch INJECTED", "~x", "it's `touch INJECTED`.txt", " lead",
                                            "''quoted''"};
    // Each plot makes gnuplot open and write the named file, and the bare "set output" closes it
    // before the next name is set.
    for (const std::string& n : names)
        s << "set output " << GnuplotString::fileName(n, "file") << "\nplot x\nset output\n";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before gnuplot loads it.
    std::ofstream(script) << s.str();

    int status = -1;
    {
        Orvel::Process gp("/usr/bin/gnuplot", "gnuplot");
        gp << "load " + GnuplotString::literal(script, "the script") + "\n";
        gp.flush();
        status = gp.closeAndWait(10000);
        EXPECT_TRUE(gp.errorLines().empty()) << gp.lastError();
    }
    // The exit status has a meaning only if the child ended by itself and not by a signal, so that
    // is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::string expected;
    for (const std::string& t : texts) expected += t + "\n";
    // The whole file is compared, so a lost, split or additional line fails as well; the empty
    // text must appear as a blank line.
    EXPECT_EQ(readFile(printed), expected);
    for (const std::string& n : names) EXPECT_TRUE(std::filesystem::exists(dir.path(n))) << n;
    EXPECT_FALSE(std::filesystem::exists(dir.path("INJECTED")));
    // The folder the test itself runs in is checked too, since a command started outside the
    // scratch folder would leave its file there.
    EXPECT_FALSE(std::filesystem::exists("INJECTED"));
}
