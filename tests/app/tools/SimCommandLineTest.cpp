// The simulator's command line: accepted forms and the messages of bad ones.

#include "tools/sim/SimCommandLine.h"
#include "tests/support/BundledSite.h"
#include "tools/sim/SimError.h"
#include "tools/sim/WaypointSequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::SimCommandLine;
using sim::SimOptions;
using sim::UsageError;

// The command line as the simulator reads it: parsed, then --path taken in terms of the loaded site.
SimOptions parsed(const std::vector<std::string>& args) {
    // Two steps, in this order: parse turns the arguments into options, then forSite works on that
    // result. A UsageError from either one passes through to the caller, so tests built on this
    // helper do not tell which step refused the input.
    SimOptions o = SimCommandLine::parse(args);
    o.forSite();
    return o;
}

// Turns a refusal into its message so that tables of bad command lines can compare text. Only
// UsageError is caught; an exception of another type escapes and fails the calling test.
std::string usageErrorOf(const std::vector<std::string>& args) {
    try {
        parsed(args);
    } catch (const UsageError& e) {
        return e.what();
    }
    // Reached only when nothing was thrown. No expected fragment occurs in this marker, so a
    // wrongly accepted command line fails its case and shows up as "got: <accepted>".
    return "<accepted>";
}

// Mixes separate values, "=" values, short names and flags in one call. --tilted-gyro takes no
// value: were it to swallow the next argument, --missed-steps would be lost and the 0.1 checked
// below would not arrive.
TEST(SimCommandLine, ReadsEveryOptionInLongShortAndEqualsForm) {
    const SimOptions o = parsed({"-p",
                                 "path2dbl",
                                 "--out=/tmp/x",
                                 "-d",
                                 "plan.svg",
                                 "--seed",
                                 "42",
                                 "--start-ms",
                                 "1454776000000",
                                 "--speed=1.1",
                                 "--step-length",
                                 "0.85",
                                 "--wifi-noise",
                                 "4",
                                 "--wifi-fading",
                                 "1",
                                 "--wall-loss",
                                 "2.5",
                                 "--beacon-noise",
                                 "7",
                                 "--baro-noise",
                                 "0.05",
                                 "--gyro-noise",
                                 "0.2",
                                 "--gyro-drift",
                                 "0.01",
                                 "--tilted-gyro",
                                 "--missed-steps",
                                 "0.1",
                                 "--false-steps",
                                 "0",
                                 "--log-name",
                                 "walk.csv",
                                 "--steps-name",
                                 "s.txt",
                                 "--turns-name",
                                 "t.txt",
                                 "-q"});
    // The text stays as typed, while path holds the ids it stands for.
    EXPECT_EQ(o.pathText, "path2dbl");
    EXPECT_EQ(o.path.size(), 16u);
    // The sequence starts with the same id twice, so repeated ids must survive the lookup and not
    // be merged.
    EXPECT_EQ(o.path[0], 19);
    EXPECT_EQ(o.path[1], 19);
    EXPECT_EQ(o.outDir, "/tmp/x");
    EXPECT_EQ(o.drawing, "plan.svg");
    EXPECT_EQ(o.cfg.seed, 42u);
    // This value does not fit in 32 bits, so the check also catches a narrowing on the way from
    // text to config.
    EXPECT_EQ(o.cfg.start_ms, 1454776000000u);
    EXPECT_DOUBLE_EQ(o.cfg.speed_mps, 1.1);
    EXPECT_DOUBLE_EQ(o.cfg.stepLength_m, 0.85);
    EXPECT_DOUBLE_EQ(o.cfg.wifiShadowing_dB, 4);
    EXPECT_DOUBLE_EQ(o.cfg.wifiFading_dB, 1);
    EXPECT_DOUBLE_EQ(o.cfg.wallLoss_dB, 2.5);
    EXPECT_DOUBLE_EQ(o.cfg.beaconNoise_dB, 7);
    EXPECT_DOUBLE_EQ(o.cfg.baroNoise_hPa, 0.05);
    EXPECT_DOUBLE_EQ(o.cfg.gyroNoise_degPerSqrtS, 0.2);
    EXPECT_DOUBLE_EQ(o.cfg.gyroDrift_degPerS, 0.01);
    EXPECT_TRUE(o.cfg.tiltedGyro);
    EXPECT_DOUBLE_EQ(o.cfg.missedStepRate, 0.1);
    // An explicit 0 is a valid rate and must be taken as given.
    EXPECT_DOUBLE_EQ(o.cfg.falseStepRate, 0);
    EXPECT_EQ(o.names.log, "walk.csv");
    EXPECT_EQ(o.names.steps, "s.txt");
    EXPECT_EQ(o.names.turns, "t.txt");
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.help);
}

TEST(SimCommandLine, DefaultsAreTheBundledDrawingAndTheDataSetFileNames) {
    const SimOptions o = parsed({"--path", "29,28", "-o", "out"});
    EXPECT_EQ(o.path, (std::vector<int>{29, 28}));
    // the bundled site and its own drawing
    EXPECT_EQ(o.site, std::nullopt);
    // The std::string wrapper makes the comparison one of characters. The path is relative, so it
    // resolves against the working directory.
    EXPECT_EQ(std::string(SimOptions::DEFAULT_SITE), "./measurements/bergwerk/site.toml");
    EXPECT_EQ(o.drawing, std::nullopt);
    EXPECT_FALSE(o.cfg.tiltedGyro);
    EXPECT_EQ(o.names.log, "");
    EXPECT_EQ(o.names.steps, "Steps2.txt");
    EXPECT_EQ(o.names.turns, "Turns.txt");
    // The same number names the .csv file that the program's test finds after a run with neither
    // --start-ms nor --log-name.
    EXPECT_EQ(o.cfg.start_ms, 1454775984079u);
    // Calls parse directly: --help alone has neither --path nor --out, yet must come back with
    // help set instead of throwing for what is absent.
    EXPECT_TRUE(SimCommandLine::parse({"--help"}).help);
}

TEST(SimCommandLine, BadOptionsNameTheOptionAndWhatWasExpected) {
    // A whole command line and a fragment that its error message must contain.
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // Complete and valid by itself, so that in the cases built on it the added arguments are the
    // only cause of an error.
    const std::vector<std::string> ok = {"--path", "path1dbl", "--out", "x"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = ok;
        // Appending at the end matters for {"--seed"}: it becomes the last argument, with nothing
        // after it to serve as its value. With {"--out="} the empty value follows a good --out and
        // must still be refused.
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // The cases separate kinds of failure: "9" is a number but lies outside 0.3 to 3, while "fast"
    // is none; "-3" is read as the value of --seed, not as another option. The last entries bring
    // their own --path or leave an option out, and show that blanks in an id list are not trimmed:
    // "29, 28" fails on ' 28'.
    const std::vector<Case> cases = {
        {with({"--bogus"}), "unknown option '--bogus'"},
        {with({"-x", "1"}), "unknown option '-x'"},
        {with({"stray"}), "unexpected argument 'stray'"},
        {with({"--seed"}), "option '--seed' needs a value"},
        {with({"--seed", "-3"}), "--seed '-3': expected an unsigned decimal integer"},
        {with({"--seed", "12x"}), "--seed '12x': expected an unsigned decimal integer"},
        {with({"--speed", "fast"}), "--speed 'fast': expected a number"},
        {with({"--speed", "9"}), "--speed '9': expected a number from 0.3 to 3"},
        {with({"--step-length", "2"}), "--step-length '2': expected a number from 0.3 to 1.2"},
        {with({"--wifi-noise", "-1"}), "--wifi-noise '-1': expected a number from 0 to 20"},
        {with({"--baro-noise", "nan"}), "--baro-noise 'nan': expected a number"},
        {with({"--log-name", "a/b.csv"}), "--log-name 'a/b.csv': expected a file name without folder"},
        {with({"--out="}), "--out needs a non-empty value"},
        {with({"--max-grid-nodes", "0"}), "--max-grid-nodes '0': expected at least 1"},
        {with({"--max-grid-nodes", "1e6"}), "--max-grid-nodes '1e6': expected an unsigned decimal integer"},
        {{"--out", "x"}, "missing --path"},
        {{"--path", "path1dbl"}, "missing --out"},
        {{"--path", "path9dbl", "--out", "x"},
         "'path9dbl' is not a waypoint id; expected one of path1, path1dbl"},
        {{"--path", "29,,28", "--out", "x"}, "--path '29,,28': '' is not a waypoint id"},
        {{"--path", "29,-1", "--out", "x"}, "'-1' is not a waypoint id"},
        {{"--path", "29, 28", "--out", "x"}, "' 28' is not a waypoint id"},
    };
    for (const Case& c : cases) {
        const std::string msg = usageErrorOf(c.args);
        // A substring match, so the message may carry more text before and after. "expected a
        // number" is also how the range message begins, so the 'nan' and 'fast' cases accept
        // either wording.
        EXPECT_NE(msg.find(c.expected), std::string::npos) << "got: " << msg;
    }
}

// Looks for each entry as plain text in the usage; "Exit status" is no option but makes sure that
// the status codes are mentioned too.
TEST(SimCommandLine, UsageNamesEveryOption) {
    const std::string u = SimCommandLine::usage("simulate_walk");
    for (const char* opt :
         {"--path",        "--out",        "--drawing",        "--site",         "--log-name",
          "--steps-name",  "--turns-name", "--seed",           "--start-ms",     "--speed",
          "--step-length", "--wifi-noise", "--wifi-fading",    "--wall-loss",    "--beacon-noise",
          "--baro-noise",  "--gyro-noise", "--gyro-drift",     "--missed-steps", "--false-steps",
          "--quiet",       "--help",       "--max-grid-nodes", "Exit status"}) {
        EXPECT_NE(u.find(opt), std::string::npos) << opt;
    }
}

// Calls the parser directly, without a command line around it: a known name gives its stored ids,
// other text is read as ids separated by commas.
TEST(WaypointSequence, NamesAndIdLists) {
    EXPECT_EQ(sim::parseWaypointSequence("path3dbl").front(), 5);
    EXPECT_EQ(sim::parseWaypointSequence("path3dbl").size(), 14u);
    EXPECT_EQ(sim::parseWaypointSequence("7"), (std::vector<int>{7}));
    // Order and repeats are kept: the two 2s in a row stay two entries.
    EXPECT_EQ(sim::parseWaypointSequence("1,2,2,255"), (std::vector<int>{1, 2, 2, 255}));
    EXPECT_THROW(sim::parseWaypointSequence(""), UsageError);
    // The trailing comma leaves an empty last entry, which is refused just like the empty middle
    // one of "29,,28".
    EXPECT_THROW(sim::parseWaypointSequence("1,2,"), UsageError);
}

} // namespace
