// The command line: what each option sets, which command lines are refused,
// and how the entry reports failures of every type.

#include "app/cli/Options.h"
#include "Orvel/Exception.h"
#include "Orvel/os/ProcessException.h"
#include "app/eval/WalkedPaths.h"
#include "app/program/EvalProgram.h"
#include "positioning/Exception.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The command line as the program reads it: parsed, then taken in terms of the loaded site.
Options parse(std::vector<std::string> args) {
    // The program name takes the place of argv[0], so the options under test start at index 1.
    args.insert(args.begin(), "orvel-eval");
    std::vector<const char*> argv;
    // The pointers refer to the strings in `args`. The insertion above has to come first, because
    // it moves the strings and would leave earlier pointers dangling.
    for (const std::string& a : args) argv.push_back(a.c_str());
    Options o = Options::parse(static_cast<int>(argv.size()), argv.data());
    // A UsageError from this step reaches the caller just like one from Options::parse(), so the
    // tests below don't distinguish which of the two refused the command line.
    o.forSite(Site::current());
    return o;
}

TEST(Options, noArgumentsGiveTheBundledRunWithTheView) {
    const Options o = parse({});
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.dataset, "path1");
    EXPECT_FALSE(o.customizesRecording());
    // These six must convert to false, which shows that none of them has a default of its own,
    // unlike the data set and the gnuplot path.
    EXPECT_FALSE(o.pace_ms || o.hold_s || o.csv || o.plot || o.summaryJson || o.floorplan);
    EXPECT_EQ(o.gnuplot, "/usr/bin/gnuplot");
}

TEST(Options, everyOptionSetsItsValueInBothSpellings) {
    // Options with a value are given as "--name value" or as "--name=value", mixed in one command
    // line. A reader that took the wrong number of arguments for one form would shift the options
    // after it.
    const Options o =
        parse({"--headless", "--dataset", "path3", "--floorplan=plan.svg", "--data", "rec", "--log=a.csv",
               "--steps", "s.txt", "--turns=t.txt", "--csv", "out.csv", "--plot=out.png", "--pace", "0",
               "--hold=5", "--gnuplot", "/opt/gp", "--summary-json=run.json"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.dataset, "path3");
    EXPECT_EQ(o.floorplan, "plan.svg");
    EXPECT_EQ(o.data, "rec");
    EXPECT_EQ(o.log, "a.csv");
    EXPECT_EQ(o.steps, "s.txt");
    EXPECT_EQ(o.turns, "t.txt");
    EXPECT_EQ(o.csv, "out.csv");
    EXPECT_EQ(o.plot, "out.png");
    EXPECT_EQ(o.summaryJson, "run.json");
    // 0 is the lowest pace: -1 is refused in the malformed cases below.
    EXPECT_EQ(o.pace_ms, 0);
    EXPECT_EQ(o.hold_s, 5u);
    EXPECT_EQ(o.gnuplot, "/opt/gp");
    EXPECT_TRUE(o.customizesRecording());
}

TEST(Options, aSequenceIsAListOfIdsOrTheNameOfAWalkedPath) {
    // The repeated 29 must survive, since the list is a walking order and not a set.
    EXPECT_EQ(parse({"--sequence", "29,29,28"}).sequence, (std::vector<int>{29, 29, 28}));
    EXPECT_EQ(parse({"--sequence=7"}).sequence, (std::vector<int>{7}));
    EXPECT_EQ(parse({"--sequence", "path3"}).sequence, WalkedPaths::get("path3"));
}

TEST(Options, helpVersionQuietAndListingAreFlags) {
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_TRUE(parse({"--quiet"}).quiet);
    // Each call parses a command line of its own, so this shows that both flags are off unless
    // asked for.
    EXPECT_FALSE(parse({}).version || parse({}).quiet);
    EXPECT_TRUE(parse({"--list-datasets"}).listDatasets);
}

TEST(Options, malformedCommandLinesAreUsageErrorsNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        // Only a part of the message, which the check searches for in the whole text.
        std::string says;
    };
    // Some cases lie close to valid input. "--head" is not taken as short for "--headless", and
    // "-x" counts as a plain argument because only "-h" is known with one dash here.
    // "--summary-json=" has an empty value and "--summary-json" has none, and the two get
    // different messages. "--quiet=" is refused although nothing follows the sign.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--head"}, "unknown option '--head'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"-x"}, "unexpected argument '-x'"},
        {{"--dataset", "path9"}, "unknown data set 'path9'"},
        {{"--dataset"}, "option '--dataset' needs a value"},
        {{"--csv="}, "needs a file name"},
        {{"--summary-json="}, "option '--summary-json' needs a file name, not an empty text"},
        {{"--summary-json"}, "option '--summary-json' needs a value"},
        {{"--headless=yes"}, "takes no value"},
        {{"--version=1"}, "option '--version' takes no value"},
        {{"--quiet="}, "option '--quiet' takes no value"},
        {{"--pace", "-1"}, "bad value '-1' for --pace"},
        {{"--pace", "60001"}, "bad value '60001' for --pace"},
        {{"--pace", "1.5"}, "bad value '1.5' for --pace"},
        {{"--hold", "x"}, "bad value 'x' for --hold"},
        {{"--sequence", "29,,28"}, "bad value '29,,28' for --sequence"},
        {{"--sequence", "29,a"}, "bad value '29,a' for --sequence"},
        {{"--sequence", ""}, "bad value '' for --sequence"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.args);
            // Reached only if parse() accepted the line. The failure is recorded without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.args.front();
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(Options, aMethodIsAFileAndCheckedSettingsInTheirOrder) {
    const Options none = parse({"--headless"});
    EXPECT_FALSE(none.choosesMethod());
    EXPECT_FALSE(none.printMethod);

    // filter.particles is set twice and both entries must stay, in the order given: 100 at index 0
    // and 200 at index 2. In "--set=wifi.model=walls" the first equals sign ends the option name
    // and the second separates key from value.
    const Options o = parse({"--method", "m.toml", "--set", "filter.particles=100", "--set=wifi.model=walls",
                             "--set", "filter.particles=200", "--print-method"});
    EXPECT_EQ(o.method, "m.toml");
    ASSERT_EQ(o.sets.size(), 3u);
    EXPECT_EQ(o.sets[0].text, "filter.particles=100");
    EXPECT_EQ(o.sets[1].key->name, "wifi.model");
    // std::get throws if the variant holds another type, so this checks that the text was
    // converted to the type of its key as well as its value.
    EXPECT_EQ(std::get<std::string>(o.sets[1].value), "walls");
    EXPECT_EQ(std::get<int64_t>(o.sets[2].value), 200);
    EXPECT_TRUE(o.printMethod);
    EXPECT_TRUE(o.choosesMethod());
    // A setting alone changes the defined evaluation.
    EXPECT_TRUE(parse({"--set", "barometer.enabled=false"}).choosesMethod());
}

TEST(Options, aBadMethodOptionIsAUsageErrorNamingIt) {
    // Here the whole message is compared, not a part of it. The --set cases fail at successive
    // stages: no equals sign, a key that is unknown but close to a known one, and a known key
    // whose value 0 lies below its range of 1 to 1000000.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--method"}, "option '--method' needs a value"},
        {{"--method="}, "option '--method' needs a file name, not an empty text"},
        {{"--set"}, "option '--set' needs a value"},
        {{"--set", "particles"}, "bad --set 'particles': expected KEY=VALUE, e.g. filter.particles=1000"},
        {{"--set", "filter.particle=5"},
         "bad --set 'filter.particle=5': unknown key 'filter.particle'; did you mean 'filter.particles'? "
         "(docs/methods.md lists every key)"},
        {{"--set=filter.particles=0"},
         "bad --set 'filter.particles=0': filter.particles: expected a whole number from 1 to 1000000, got "
         "0"},
        {{"--print-method=yes"}, "option '--print-method' takes no value"},
    };
    for (const auto& [args, says] : cases) {
        try {
            parse(args);
            ADD_FAILURE() << "accepted: " << args.front();
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), says);
        }
    }
}

TEST(Options, theHelpNamesEveryOption) {
    const std::string help = Options::helpText("orvel-eval");
    // Besides the options the list holds other texts that the help must mention, such as the
    // DISPLAY variable and the methods document.
    for (const char* opt : {"--headless",      "--dataset",
                            "--list-datasets", "--floorplan",
                            "--data",          "--log",
                            "--steps",         "--turns",
                            "--sequence",      "--csv",
                            "--plot",          "--pace",
                            "--hold",          "--gnuplot",
                            "--help",          "DISPLAY",
                            "*.csv",           "--method",
                            "--set",           "--print-method",
                            "docs/methods.md", "# method: NAME (HASH)",
                            "--summary-json",  "--version",
                            "--quiet"}) {
        EXPECT_NE(help.find(opt), std::string::npos) << opt;
    }
}

TEST(EvalProgram, listsEveryBundledWalkWithFolderAndSequence) {
    std::ostringstream out;
    // The listing goes to the stream passed in, so it can be read here without capturing standard
    // output.
    EvalProgram::listDatasets(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("path1 (default)"), std::string::npos);
    EXPECT_NE(text.find("./measurements/bergwerk/path1/nexus/vor"), std::string::npos);
    // The ids must appear in walking order, with the doubled 29 kept.
    EXPECT_NE(text.find("path1dbl = 29 29 28 27 26 255 25 24 23 22 21 20"), std::string::npos);
    for (const char* name : {"path2", "path3", "path4"}) EXPECT_NE(text.find(name), std::string::npos);
}

TEST(EvalProgram, describesExceptionsOfEveryTypeThatTheLayersThrow) {
    // A generic lambda, because each thrower is a lambda of a different type.
    const auto describe = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            // The function takes no argument and works on the exception being handled, so it has
            // to be called inside the catch block.
            return EvalProgram::describeCurrentException();
        }
        // Matches none of the expected texts, so a thrower that returned normally would fail its
        // check.
        return std::string("nothing thrown");
    };
    EXPECT_EQ(describe([] { throw Exception("positioning"); }), "positioning");
    EXPECT_EQ(describe([] { throw Orvel::Exception("toolkit"); }), "toolkit");
    EXPECT_EQ(describe([] { throw Orvel::ProcessException("process"); }), "process");
    EXPECT_EQ(describe([] { throw std::runtime_error("std"); }), "std");
    EXPECT_EQ(describe([] { throw "c string"; }), "c string");
    EXPECT_EQ(describe([] { throw std::string("string"); }), "string");
    // An int carries no text, so a fixed sentence has to stand in for it.
    EXPECT_EQ(describe([] { throw 42; }), "an exception of unknown type");
}

TEST(EvalProgram, answersABadCommandLineWithStatus2AndHelpWith0) {
    const char* bad[] = {"orvel-eval", "--nope"};
    // GoogleTest allows one capture of a stream at a time. It must begin before main() runs and is
    // ended by fetching the text.
    testing::internal::CaptureStderr();
    EXPECT_EQ(EvalProgram::main(2, bad), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("orvel-eval: unknown option '--nope'"), std::string::npos) << err;
    EXPECT_NE(err.find("Usage: orvel-eval [OPTION]..."), std::string::npos) << err;

    const char* help[] = {"orvel-eval", "--help"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(EvalProgram::main(2, help), 0);
    // Full equality shows that standard output holds the help text and nothing else; the usage
    // after a bad option went to standard error instead.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Options::helpText("orvel-eval"));
}

} // namespace
