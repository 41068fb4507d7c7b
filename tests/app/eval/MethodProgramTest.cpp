// Methods through the whole program: methods/defined.toml replays the
// shortened path1 walk with the statistics of the run without a method, a
// method's particle count changes them, the summary and the CSV header name
// the method, --print-method prints what --method reads back, and every bad
// method input ends with its place and status.
//
// Needs the program built beside the test (target orvel-eval).

#include "app/eval/RunReport.h"
#include "app/method/Method.h"
#include "app/method/MethodFile.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/app/eval/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Serves both as input to --method and as the reference for the printout of a run without a
// method, so an edit that changes a value in it fails both tests.
const std::string DEFINED_TOML = SOURCE_DIR + "/methods/defined.toml";

// Each run sits in a function-local static, so the slow replay happens once, on first use, and
// later calls share its result. The run also leaves its CSV behind, so a test has to call
// defined() or fewer() before it reads csv("defined.csv") or csv("fewer.csv").
class MethodsOnShortenedPath1 : public ShortenedPath1Runs {
protected:
    static const ProgramRun& defined() {
        static const ProgramRun r = runProgram(args("defined.csv", {"--method", DEFINED_TOML}));
        return r;
    }
    // Given without --method, so the setting changes the defined evaluation directly.
    static const ProgramRun& fewer() {
        static const ProgramRun r = runProgram(args("fewer.csv", {"--set", "filter.particles=300"}));
        return r;
    }
};

TEST_F(MethodsOnShortenedPath1, theDefinedMethodFileGivesTheStatisticsOfNoMethodToTheDigit) {
    ASSERT_EQ(plain().status, 0) << plain().err;
    ASSERT_EQ(defined().status, 0) << defined().err;
    // Two empty lists would compare equal, so the comparison below means something only once a
    // fair number of lines was found.
    ASSERT_GT(statisticsLines(plain()).size(), 20u);
    EXPECT_EQ(statisticsLines(defined()), statisticsLines(plain()));

    // Both summaries name the defined evaluation.
    EXPECT_EQ(summaryLine(plain(), "method:"), "  method:           defined (cbf29ce4)");
    // The label is the method's name with its hash in parentheses; the same hash here shows that
    // the file spells out the values used without a method.
    EXPECT_EQ(summaryLine(defined(), "method:"), "  method:           defined (cbf29ce4)");

    // The CSV of a run without a method starts with its header, as it always has.
    const std::vector<std::string> plainCsv = csv("plain.csv");
    const std::vector<std::string> definedCsv = csv("defined.csv");
    ASSERT_FALSE(plainCsv.empty());
    EXPECT_EQ(plainCsv.front(), RunReport::CSV_HEADER);
    // An assertion that ends the test, because front() and begin() + 1 below need at least one
    // line. With plainCsv not empty, the other file has two or more.
    ASSERT_EQ(definedCsv.size(), plainCsv.size() + 1);
    EXPECT_EQ(definedCsv.front(), "# method: defined (cbf29ce4)");
    EXPECT_EQ(std::vector<std::string>(definedCsv.begin() + 1, definedCsv.end()), plainCsv);
}

TEST_F(MethodsOnShortenedPath1, aSmallerParticleCountChangesTheStatisticsAndTheHash) {
    ASSERT_EQ(fewer().status, 0) << fewer().err;
    const std::vector<std::string> stats = statisticsLines(fewer());
    // The particle count may change the values but not which updates are scored, so the number of
    // lines stays the same.
    EXPECT_EQ(stats.size(), statisticsLines(plain()).size());
    EXPECT_NE(stats, statisticsLines(plain()));

    // The expected label is computed from a default Method with one field changed, which avoids a
    // second hash literal that would need upkeep.
    Method m;
    m.filter.particles = 300;
    const std::string label = MethodFile::label(m);
    // Without this check, a hash that ignored the particle count would still pass the two
    // comparisons below.
    EXPECT_NE(label, "defined (cbf29ce4)");
    EXPECT_EQ(summaryLine(fewer(), "method:"), "  method:           " + label);
    EXPECT_EQ(csv("fewer.csv").front(), "# method: " + label);
}

TEST(MethodProgram, printsTheEffectiveMethodWhichReadsBackToTheSameMethod) {
    requireProgram();
    TempDir dir;
    const std::string file =
        dir.write("mine.toml", "name = \"mine\"\n[filter]\nparticles = 1000\n[wifi]\nmodel = \"walls\"\n");
    const ProgramRun printed = runProgram({"--method", file, "--set", "filter.particles=2000", "--set",
                                           "motion.step_length_m=0.6", "--print-method"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.err, "");

    // Repeats in this process what the program has to do: read the file first, then apply the
    // settings in their order on the command line. Applied the other way round, the file's 1000
    // would replace the 2000.
    LoadedMethod expected = MethodFile::read(file);
    MethodFile::apply(expected, MethodFile::parseSetting("filter.particles=2000"));
    MethodFile::apply(expected, MethodFile::parseSetting("motion.step_length_m=0.6"));
    const Method back = MethodFile::parse(printed.out, "printed.toml").method;
    EXPECT_EQ(back, expected.method);
    // A literal value, because settings ignored both here and in the program would leave two equal
    // methods with 1000 particles.
    EXPECT_EQ(back.filter.particles, 2000u);
    EXPECT_EQ(MethodFile::hash(back), MethodFile::hash(expected.method));
    // Compares the whole text, so any extra line on standard output fails, even one that parses as
    // a comment.
    EXPECT_EQ(printed.out, MethodFile::print(expected.method));

    // Printed once more from the printout: the same text.
    const std::string again = dir.write("printed.toml", printed.out);
    EXPECT_EQ(runProgram({"--method", again, "--print-method"}).out, printed.out);

    // Without a method: the defined evaluation, as methods/defined.toml spells it out.
    const ProgramRun definedPrint = runProgram({"--print-method"});
    ASSERT_EQ(definedPrint.status, 0);
    // Compares the parsed methods rather than the text, so comments and layout in defined.toml are
    // free to differ.
    EXPECT_EQ(MethodFile::parse(definedPrint.out, "p.toml").method, MethodFile::read(DEFINED_TOML).method);
}

struct BadMethodRun {
    // Also becomes the last part of the test's name, so it must be unique in the list and hold
    // only letters, digits and underscores.
    const char* name;
    // The method file's text, written to m.toml in a scratch folder; none when empty.
    const char* file;
    // Arguments after --method m.toml (or alone without a file); "FILE" stands for the file's path.
    std::vector<std::string> args;
    // 1 when the method file cannot be read or used or an output would overwrite it, 2 when a
    // --set argument is wrong; with 2 the usage text must follow.
    int status;
    // The first line of standard error, with "FILE" for the file's path.
    std::string says;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadMethodRun; a failure then shows the case's name instead of the struct's raw bytes.
void PrintTo(const BadMethodRun& c, std::ostream* os) {
    *os << c.name;
}

class MethodProgramRefuses : public ::testing::TestWithParam<BadMethodRun> {};

std::string replaced(std::string s, const std::string& file) {
    // The search resumes behind the inserted path, so a path that itself contains "FILE" is not
    // replaced again without end. In "--csv 'FILE'" the match is at 7; with the 13 characters of
    // "/tmp/x/m.toml" the next search starts at 20.
    for (size_t at = s.find("FILE"); at != std::string::npos; at = s.find("FILE", at + file.size()))
        s.replace(at, 4, file);
    return s;
}

TEST_P(MethodProgramRefuses, withThePlaceAndStatusBeforeAnythingIsBuilt) {
    requireProgram();
    const BadMethodRun& c = GetParam();
    TempDir dir;
    // Built even when no file is written, so that missingFile can name a path that does not exist.
    const std::string file = dir.getPath() + "/m.toml";
    std::vector<std::string> args;
    // A case with empty text gets no --method here; missingFile passes its own, and
    // badSettingWithPrintMethod runs without one.
    if (*c.file != '\0') args = {"--method", dir.write("m.toml", c.file)};
    for (const std::string& a : c.args) args.push_back(replaced(a, file));
    args.push_back("--headless");

    const ProgramRun r = runProgram(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // front() on an empty vector is undefined, so silence on standard error is compared as "",
    // which fails because every case expects a message.
    EXPECT_EQ(lines(r.err).empty() ? "" : lines(r.err).front(), replaced(c.says, file));
    // Holds for the --print-method cases too: a refused method is not printed, not even in part.
    EXPECT_EQ(r.out, "");
    if (c.status == 2) {
        EXPECT_NE(r.err.find("Usage: orvel-eval [OPTION]..."), std::string::npos) << r.err;
    }
    // The method file is never written over.
    if (*c.file != '\0') {
        // Matters most for csvOverTheMethodFile, where the CSV is aimed at this very file.
        EXPECT_EQ(readFile(file), c.file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MethodProgramRefuses,
    ::testing::Values(
        BadMethodRun{
            "syntaxError",
            "[filter\n",
            {},
            1,
            "error: FILE:1:8: TOML syntax error: Error while parsing table header: expected ']', saw "
            "'\\n'"},
        BadMethodRun{"unknownKey",
                     "name = \"x\"\n[filter]\nparticle = 5\n",
                     {},
                     1,
                     "error: FILE:3:1: unknown key 'filter.particle'; did you mean 'filter.particles'? "
                     "(docs/methods.md lists every key)"},
        BadMethodRun{"wrongType",
                     "[wifi]\nenabled = 1\n",
                     {},
                     1,
                     "error: FILE:2:11: wifi.enabled: expected true or false, got the whole number 1"},
        BadMethodRun{"outOfRange",
                     "[resampling]\nthreshold = 2\n",
                     {},
                     1,
                     "error: FILE:2:13: resampling.threshold: expected a number from 0 to 1, got 2.0"},
        BadMethodRun{"missingFile",
                     "",
                     {"--method", "FILE"},
                     1,
                     "error: cannot open the method file 'FILE' for reading: No such file or directory"},
        BadMethodRun{"badSetting",
                     "name = \"x\"\n",
                     {"--set", "filter.particles=0"},
                     2,
                     "orvel-eval: bad --set 'filter.particles=0': filter.particles: expected a whole number "
                     "from 1 to 1000000, got 0"},
        BadMethodRun{"badSettingWithPrintMethod",
                     "",
                     {"--print-method", "--set", "wifi.modle=walls"},
                     2,
                     "orvel-eval: bad --set 'wifi.modle=walls': unknown key 'wifi.modle'; did you mean "
                     "'wifi.model'? (docs/methods.md lists every key)"},
        BadMethodRun{"badFileWithPrintMethod",
                     "[filter]\nparticles = -5\n",
                     {"--print-method"},
                     1,
                     "error: FILE:2:13: filter.particles: expected a whole number from 1 to 1000000, got -5"},
        BadMethodRun{"csvOverTheMethodFile",
                     "name = \"x\"\n",
                     {"--csv", "FILE"},
                     1,
                     "error: --csv 'FILE' is the method file 'FILE' (given with --method): an output must "
                     "never overwrite an input; give --csv another file"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
