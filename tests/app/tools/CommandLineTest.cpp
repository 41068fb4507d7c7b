// The tools' command line on CLI11: the forms it accepts, the message of
// every malformed one, and the usage of each tool naming every option that
// tool's command line has.

#include "tools/common/CommandLine.h"
#include "tools/calibrate/CalibrateProgram.h"
#include "tools/import/ImportProgram.h"
#include "tools/sim/SimCommandLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What a small command line was given, in order: "q" for the flag, "out=V", "seed=V", "arg=V".
std::string parsed(const std::vector<std::string>& args, const bool withArguments = true) {
    // The callbacks below append to this one string through a reference, so the order across
    // flags, options and arguments shows up in the result and not just the values.
    std::string got;
    toolcli::CommandLine cl("tool");
    cl.flag("-q,--quiet", [&] { got += "q;"; });
    cl.option("-o,--out", [&](const std::string& v) { got += "out=" + v + ";"; });
    cl.option("--seed", [&](const std::string& v) {
        // The number it returns is ignored: the call is here for its check, which throws
        // UsageError for anything but a whole number from 0 to 10. It comes before the append, and
        // the error passes out through parse().
        toolcli::number("--seed", v, 0, 10, true);
        got += "seed=" + v + ";";
    });
    // With no handler set, parse() has nobody to give a plain argument to and refuses it as
    // unexpected. The last two malformed cases depend on this.
    if (withArguments) cl.arguments([&](const std::string& v) { got += "arg=" + v + ";"; });
    try {
        cl.parse(args);
    } catch (const toolcli::UsageError& e) {
        // Whatever was collected before the error is dropped: for {"a", "-o"} the result is the
        // message alone, without "arg=a;". The "error: " prefix keeps a refusal from being
        // mistaken for an accepted line.
        return std::string("error: ") + e.what();
    }
    return got;
}

// Compares the whole trace of each command line, so a value that is lost, doubled or delivered out
// of turn fails the case.
TEST(ToolCommandLine, TakesEveryFormInTheOrderGiven) {
    struct Case {
        // Only the arguments, without a program name in front: the first element is already
        // parsed.
        std::vector<std::string> args;
        std::string got;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"--out", "d", "a"}, "out=d;arg=a;"},
        {{"--out=d"}, "out=d;"},
        {{"-o", "d"}, "out=d;"},
        {{"-od"}, "out=d;"},
        // as with getopt, a short option's value is all that follows its letter
        {{"-o=d"}, "out==d;"},
        // the value may begin with '-' and may be empty
        {{"--out", "-q"}, "out=-q;"},
        {{"--out="}, "out=;"},
        {{"--out", ""}, "out=;"},
        // a repeated option is given each time, the last one last
        {{"--seed", "1", "--seed=2"}, "seed=1;seed=2;"},
        {{"a", "-q", "b", "--out", "d", "c"}, "arg=a;q;arg=b;out=d;arg=c;"},
        {{"-qq"}, "q;q;"},
        {{"-", "a"}, "arg=-;arg=a;"},
        // after "--" every argument is one, also one that looks like an option
        {{"-q", "--", "-o", "--x", "--"}, "q;arg=-o;arg=--x;arg=--;"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The brackets keep empty arguments and the borders between arguments visible in a
        // failure: {"--out", ""} is shown as [--out][].
        for (const std::string& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(parsed(c.args), c.got) << shown;
    }
}

// Compares the full text of each message. A missing value is reported under the long name even
// when the short one was typed ("-o" gives '--out'), while a value given to a flag is reported
// under the form that was typed ("-q=1" gives '-q').
TEST(ToolCommandLine, MalformedCommandLinesNameTheOptionAndWhatWasExpected) {
    struct Case {
        std::vector<std::string> args;
        // False leaves out the handler for plain arguments, as for a tool that takes its input
        // through options alone.
        bool withArguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--out"}, true, "option '--out' needs a value"},
        {{"a", "-o"}, true, "option '--out' needs a value"},
        {{"--quiet=yes"}, true, "option '--quiet' takes no value"},
        {{"--quiet="}, true, "option '--quiet' takes no value"},
        {{"-q=1"}, true, "option '-q' takes no value"},
        {{"--bogus"}, true, "unknown option '--bogus'"},
        {{"--bogus=1", "a"}, true, "unknown option '--bogus'"},
        {{"-x", "1"}, true, "unknown option '-x'"},
        // an abbreviation is no option of its own
        {{"--se", "1"}, true, "unknown option '--se'"},
        {{"--seed", "x"}, true, "--seed 'x': expected a whole number"},
        {{"--seed", "11"}, true, "--seed '11': expected a whole number from 0 to 10"},
        {{"stray"}, false, "unexpected argument 'stray': every input is given by an option"},
        {{"--", "-q"}, false, "unexpected argument '-q': every input is given by an option"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.args, c.withArguments), "error: " + c.message) << c.message;
}

// What `parse` made of `args`, as `shown` tells it, or the message of its UsageError.
template <typename Parse, typename Show>
std::string outcome(const Parse& parse, const Show& shown, const std::vector<std::string>& args) {
    // Only UsageError becomes text. Another exception leaves this function and fails the test, so
    // a tool cannot pass by refusing its input with the wrong type.
    try {
        return shown(parse(args));
    } catch (const toolcli::UsageError& e) {
        return std::string("error: ") + e.what();
    }
}

// Runs the parse functions of the two tools themselves, so the rules each tool adds to the common
// forms are checked too: how many arguments it takes, which values may not be empty and which
// ranges hold.
TEST(ToolCommandLine, TheImportAndTheCalibrationTakeTheirFilesAndRefuseWhatTheyCannotUse) {
    const auto import = [](const std::vector<std::string>& args) {
        return outcome(
            logimport::ImportProgram::parse,
            [](const logimport::ImportOptions& o) { return o.log + " -> " + o.outDir; }, args);
    };
    EXPECT_EQ(import({"walk.txt", "-od"}), "walk.txt -> d");
    // After "--" a file name may begin with a dash.
    EXPECT_EQ(import({"--out=d", "--", "-walk.txt"}), "-walk.txt -> d");
    EXPECT_EQ(import({"walk.txt", "more.txt", "--out", "d"}),
              "error: unexpected argument 'more.txt': one log is converted at a time");
    EXPECT_EQ(import({"", "--out", "d"}),
              "error: an empty argument: expected the name of the app's log file");
    // The common command line passes an empty value on, as "out=;" in the first test shows.
    // Refusing it is this tool's own rule, with its own message.
    EXPECT_EQ(import({"walk.txt", "--out="}), "error: --out needs a non-empty folder");
    EXPECT_EQ(import({"walk.txt", "--out", "d", "--force=yes"}), "error: option '--force' takes no value");
    EXPECT_EQ(import({"walk.txt", "--out", "d", "--step-length", "3"}),
              "error: --step-length '3': expected a number from 0.1 to 2");
    // No argument at all is reported differently from an empty one, which was still given and has
    // a message of its own above.
    EXPECT_EQ(import({"--out", "d"}), "error: missing LOG: the app's log file to convert");

    const auto calibrate = [](const std::vector<std::string>& args) {
        return outcome(
            calibrate::CalibrateProgram::parse,
            [](const calibrate::Options& o) {
                std::string folders;
                // A space follows every folder, the last one too, so "a", "b" and "-c" give "a b
                // -c " and the arrow joins on without another space.
                for (const std::string& f : o.folders) folders += f + " ";
                return folders + "-> " + o.out;
            },
            args);
    };
    // Folders are gathered in order from before the option, after it and behind "--".
    EXPECT_EQ(calibrate({"a", "--out", "s.csv", "b", "--", "-c"}), "a b -c -> s.csv");
    // Without a following argument the value is missing; in the next case it is there but empty.
    // The two have different messages.
    EXPECT_EQ(calibrate({"a", "--out"}), "error: option '--out' needs a value");
    EXPECT_EQ(calibrate({"a", "--out", ""}), "error: option '--out' needs a non-empty value");
    // The upper limit appears as 1e+06, the way a stream prints a floating-point million by
    // default, and the comparison covers that spelling as well.
    EXPECT_EQ(calibrate({"a", "--out", "s.csv", "--min-scans", "0"}),
              "error: --min-scans '0': expected a whole number from 1 to 1e+06");
    // The beginning of --min-scans is refused and not completed to the full name.
    EXPECT_EQ(calibrate({"a", "--out", "s.csv", "--min-scan", "3"}), "error: unknown option '--min-scan'");
    EXPECT_EQ(calibrate({"", "--out", "s.csv"}),
              "error: an empty argument: expected the name of a recording folder");
}

// Takes the option names from the same define() functions that fill a tool's command line, so an
// option added there without a word in the usage fails here. A new tool needs its own row in the
// table.
TEST(ToolCommandLine, EveryToolsUsageNamesEveryOptionOfItsCommandLine) {
    struct Tool {
        std::string usage;
        std::function<void(toolcli::CommandLine&)> define;
    };
    // The define functions capture these objects by reference and run only in the loop below, so
    // they have to live until the test ends. Nothing is parsed into them.
    logimport::ImportOptions importOptions;
    calibrate::Options calibrateOptions;
    sim::SimOptions simOptions;
    const std::vector<Tool> tools = {
        {logimport::ImportProgram::usage(),
         [&](toolcli::CommandLine& cl) { logimport::ImportProgram::define(cl, importOptions); }},
        {calibrate::CalibrateProgram::usage(),
         [&](toolcli::CommandLine& cl) { calibrate::CalibrateProgram::define(cl, calibrateOptions); }},
        {sim::SimCommandLine::usage("simulate_walk"),
         [&](toolcli::CommandLine& cl) { sim::SimCommandLine::define(cl, simOptions); }},
    };
    for (const Tool& t : tools) {
        toolcli::CommandLine cl("tool");
        t.define(cl);
        const std::vector<std::string> names = cl.optionNames();
        // Without a minimum count, an empty list of names would let the loop below pass without
        // checking anything.
        EXPECT_GT(names.size(), 5u) << t.usage;
        for (const std::string& name : names) EXPECT_NE(t.usage.find(name), std::string::npos) << name;
        // Asked for separately, so the check holds whether or not define() lists --version among
        // the names.
        EXPECT_NE(t.usage.find("--version"), std::string::npos) << t.usage;
    }
}

} // namespace
