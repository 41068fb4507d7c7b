// Method files: what a valid file sets and leaves alone, the place and the
// words of every refusal, --set settings and how they override a file, and
// that the printed method reads back to the same method and hash. Also the
// shipped methods and the documentation against the list of keys.

#include "app/method/MethodFile.h"
#include "app/method/Method.h"
#include "app/method/MethodKeys.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/app/method/MethodTestValues.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at newlines. A newline at the very end adds no empty last line, while blank lines inside
// are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> res;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) res.push_back(l);
    return res;
}

// A std::string rather than the bare macro, so that paths can be built from it with +.
const std::string SOURCE_DIR = ORVEL_SOURCE_DIR;

// Drops the recorded origins and keeps the method. With the default path a text that sets no name
// yields a method named "m".
Method parsed(const std::string& text, const std::string& path = "m.toml") {
    return MethodFile::parse(text, path).method;
}

// expect receives a method at the defined values and makes only the changes the text should cause,
// so a key that the parser touched by mistake shows up as a difference.
struct ValidFile {
    const char* name;
    const char* text;
    std::function<void(Method&)> expect;
};

// Found by gtest through the parameter's type; without it a failing case would be shown as raw
// bytes.
void PrintTo(const ValidFile& c, std::ostream* os) {
    *os << c.name;
}

class MethodFileValid : public ::testing::TestWithParam<ValidFile> {};

// Builds the expected method from the defined one and compares whole methods, so the keys a file
// does not mention are checked along with those it sets. On a failure the parsed method is printed
// as a file, which is easier to read than the fields.
TEST_P(MethodFileValid, setsWhatItSaysAndLeavesEveryOtherKeyAtTheDefinedValue) {
    Method expected;
    // The name a file called m.toml gives when its text sets none; cases that set a name overwrite
    // it in expect.
    expected.name = "m";
    GetParam().expect(expected);
    EXPECT_EQ(parsed(GetParam().text), expected) << MethodFile::print(parsed(GetParam().text));
}

// The last argument turns each row's name into the test's name. gtest accepts only letters, digits
// and underscores there and wants each name once, hence the run-together words.
INSTANTIATE_TEST_SUITE_P(
    Files, MethodFileValid,
    ::testing::Values(
        ValidFile{"emptyFileIsTheDefinedEvaluationNamedAfterTheFile", "", [](Method&) {}},
        ValidFile{"commentsOnly", "# nothing set\n\n", [](Method&) {}},
        ValidFile{"nameAndOneTable", "name = \"fast\"\n[filter]\nparticles = 1000\n",
                  [](Method& m) {
                      m.name = "fast";
                      m.filter.particles = 1000;
                  }},
        ValidFile{"dottedKeysAtTheTop", "wifi.model = \"walls\"\nwifi.wall_loss_db = 2.5\n",
                  [](Method& m) {
                      // Keys written with dots at the top of the file must reach the same fields
                      // as keys under a [wifi] header.
                      m.wifi.model = Method::WifiModel::Walls;
                      m.wifi.wall_loss_db = 2.5;
                  }},
        ValidFile{"inlineTable", "motion = { step_length_m = 0.65, control = \"since_update\" }\n",
                  [](Method& m) {
                      m.motion.step_length_m = 0.65;
                      m.motion.control = Method::Control::SinceUpdate;
                  }},
        ValidFile{"wholeNumberForANumber", "[barometer]\nsigma_hpa = 1\n",
                  [](Method& m) { m.barometer.sigma_hpa = 1.0; }},
        ValidFile{"flagsAndTheRangeBounds",
                  "[wifi]\nenabled = false\n[beacons]\nenabled = false\n[resampling]\nthreshold = 0\n"
                  "[filter]\nparticles = 1000000\nseed = 9223372036854775807\n",
                  [](Method& m) {
                      m.wifi.enabled = false;
                      m.beacons.enabled = false;
                      m.resampling.threshold = 0;
                      m.filter.particles = 1000000;
                      // The largest signed 64-bit number, which is also the largest whole number a
                      // TOML reader has to accept, so it is the seed's upper bound even though the
                      // literal here is unsigned.
                      m.filter.seed = 9223372036854775807ull;
                  }},
        ValidFile{"everyWordOfEveryChoice",
                  "resampling.scheme = \"stratified\"\nheading.initial = \"azimuth\"\n"
                  "estimator.kind = \"densest_cluster\"\nrecovery.mode = \"adaptive\"\n"
                  "smoothing.kind = \"forward_backward\"\n",
                  [](Method& m) {
                      m.resampling.scheme = Method::Resampling::Stratified;
                      m.heading.initial = Method::InitialHeading::Azimuth;
                      m.estimator.kind = Method::Estimator::DensestCluster;
                      m.recovery.mode = Method::RecoveryMode::Adaptive;
                      m.smoothing.kind = Method::Smoothing::ForwardBackward;
                  }},
        ValidFile{"theOtherWords",
                  "resampling.scheme = \"systematic\"\nrecovery.mode = \"share\"\n"
                  "smoothing.kind = \"fixed_lag\"\n",
                  [](Method& m) {
                      // A key takes one value per file, so further words for the scheme, the
                      // recovery mode and the smoothing kind need a file of their own.
                      m.resampling.scheme = Method::Resampling::Systematic;
                      m.recovery.mode = Method::RecoveryMode::Share;
                      m.smoothing.kind = Method::Smoothing::FixedLag;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// An origin is path:line:column, and the column is that of the value, not of the key. In 'name =
// "x"' the opening quote is character 8; in 'particles   = 100' the three spaces before the equals
// sign push the 1 to character 15.
TEST(MethodFile, recordsThePlaceOfEveryKeyItSets) {
    const LoadedMethod m = MethodFile::parse("name = \"x\"\n\n[filter]\nparticles   = 100\n", "dir/m.toml");
    EXPECT_EQ(m.originOf("name"), "dir/m.toml:1:8");
    EXPECT_EQ(m.originOf("filter.particles"), "dir/m.toml:4:15");
    // A key the file does not set has an empty origin, which is how callers tell a given value
    // from a default one.
    EXPECT_EQ(m.originOf("filter.seed"), "");
    // Exactly the two keys that were set; asking for filter.seed above must not have added an
    // entry.
    EXPECT_EQ(m.origins.size(), 2u);
}

// The name is taken from the path without its folder and extension, and gives way to a name in the
// text.
TEST(MethodFile, aFileWithoutANameIsNamedAfterItself) {
    EXPECT_EQ(parsed("", "methods/quick-try.toml").name, "quick-try");
    EXPECT_EQ(parsed("name = \"given\"", "methods/quick-try.toml").name, "given");
}

struct BadFile {
    const char* name;
    const char* text;
    // The whole message, or its start when `prefixOnly`.
    std::string message;
    // Set for the rows where the rest of the text comes after a syntax error's position and is
    // left open. The other rows leave it out and are compared word for word.
    bool prefixOnly = false;
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class MethodFileInvalid : public ::testing::TestWithParam<BadFile> {};

// Runs the parser for its exception and compares the message. These texts are what a user sees, so
// rewording one in the program means changing its row here.
TEST_P(MethodFileInvalid, isRefusedWithFileLineColumnTheKeyAndWhatWasExpected) {
    const std::string message = thrown([] { MethodFile::parse(GetParam().text, "m.toml"); });
    if (GetParam().prefixOnly) {
        // Cuts the message to the length of the expected start. If the message is shorter, substr
        // returns all of it and the comparison fails instead of throwing. The full message is
        // printed either way.
        EXPECT_EQ(message.substr(0, GetParam().message.size()), GetParam().message) << message;
    } else {
        EXPECT_EQ(message, GetParam().message);
    }
}

// The ending shared by the messages on unknown keys and unknown tables.
const std::string LIST = " (docs/methods.md lists every key)";

// A wrong key is reported at the key, a wrong value at the value: 'particle = 5' fails at column
// 1, 'particles = "many"' at column 13. A value of the wrong type is named with its type ("the
// text", "the flag"), one that is merely out of range is given bare. Keys that take a number treat
// a whole number as one before the range check, so 71 is reported as 71.0 and 0 as 0.0. A key
// placed in the wrong table is traced to the table that has it, as with barometer.sigma_hpa.
INSTANTIATE_TEST_SUITE_P(
    Files, MethodFileInvalid,
    ::testing::Values(
        BadFile{"unclosedTableHeader", "[filter\nparticles = 5\n", "m.toml:1:8: TOML syntax error: ", true},
        BadFile{"keyWithoutValue", "name = \"x\"\n[filter]\nparticles =\n",
                "m.toml:3:12: TOML syntax error: ", true},
        BadFile{"keyGivenTwice", "[filter]\nparticles = 5\nparticles = 6\n", "m.toml:3:", true},
        BadFile{"bareWord", "[wifi]\nmodel = walls\n", "m.toml:2:9: TOML syntax error: ", true},
        BadFile{"unknownKeyInATable", "[filter]\nparticle = 5\n",
                "m.toml:2:1: unknown key 'filter.particle'; did you mean 'filter.particles'?" + LIST},
        BadFile{"keyInTheWrongTable", "[filter]\nsigma_hpa = 0.2\n",
                "m.toml:2:1: unknown key 'filter.sigma_hpa'; did you mean 'barometer.sigma_hpa'?" + LIST},
        BadFile{"keyOutsideItsTable", "\n  particles = 5\n",
                "m.toml:2:3: unknown key 'particles'; did you mean 'filter.particles'?" + LIST},
        BadFile{"unknownTable", "[wify]\nenabled = false\n",
                "m.toml:1:2: unknown table [wify]; did you mean [wifi]?" + LIST},
        BadFile{"tableGivenAValue", "filter = 3\n",
                "m.toml:1:10: filter: expected a table of keys ([filter]), got the whole number 3"},
        BadFile{"textForACount", "[filter]\nparticles = \"many\"\n",
                "m.toml:2:13: filter.particles: expected a whole number from 1 to 1000000, got the text "
                "\"many\""},
        BadFile{"fractionForACount", "[filter]\nparticles = 7500.5\n",
                "m.toml:2:13: filter.particles: expected a whole number from 1 to 1000000, got the number "
                "7500.5"},
        BadFile{"textForAFlag", "[wifi]\nenabled = \"yes\"\n",
                "m.toml:2:11: wifi.enabled: expected true or false, got the text \"yes\""},
        BadFile{"flagForANumber", "[resampling]\nthreshold = true\n",
                "m.toml:2:13: resampling.threshold: expected a number from 0 to 1, got the flag true"},
        BadFile{"arrayForAText", "name = [\"a\"]\n",
                "m.toml:1:8: name: expected a text of 1 to 80 characters without control characters, got an "
                "array"},
        BadFile{"dateForANumber", "[motion]\nstep_length_m = 2024-01-01\n",
                "m.toml:2:17: motion.step_length_m: expected a number from 0.1 to 2, got the date or time "
                "2024-01-01"},
        BadFile{"noParticles", "[filter]\nparticles = 0\n",
                "m.toml:2:13: filter.particles: expected a whole number from 1 to 1000000, got 0"},
        BadFile{"negativeSeed", "[filter]\nseed = -1\n",
                "m.toml:2:8: filter.seed: expected a whole number from 0 to 9223372036854775807, got -1"},
        BadFile{"thresholdAboveOne", "[resampling]\nthreshold = 1.5\n",
                "m.toml:2:13: resampling.threshold: expected a number from 0 to 1, got 1.5"},
        BadFile{"stepLengthInCentimetres", "[motion]\nstep_length_m = 71\n",
                "m.toml:2:17: motion.step_length_m: expected a number from 0.1 to 2, got 71.0"},
        BadFile{"notANumber", "[motion]\ndistance_sigma = nan\n",
                "m.toml:2:18: motion.distance_sigma: expected a number from 0 to 2, got nan"},
        BadFile{"infinity", "[wifi]\nexponent = inf\n",
                "m.toml:2:12: wifi.exponent: expected a number above 0 and at most 10, got inf"},
        BadFile{"openLowerBound", "[barometer]\nsigma_hpa = 0\n",
                "m.toml:2:13: barometer.sigma_hpa: expected a number above 0 and at most 10, got 0.0"},
        BadFile{"openUpperBound", "[heading]\nbuilding_azimuth_deg = 360\n",
                "m.toml:2:24: heading.building_azimuth_deg: expected a number at least 0 and below 360, got "
                "360.0"},
        BadFile{"noLag", "[smoothing]\nlag_updates = 0\n",
                "m.toml:2:15: smoothing.lag_updates: expected a whole number from 1 to 1000, got 0"},
        BadFile{"misspeltWord", "[wifi]\nmodel = \"wall\"\n",
                "m.toml:2:9: wifi.model: expected \"defined\" or \"walls\", got \"wall\"; did you mean "
                "\"walls\"?"},
        BadFile{"wordInCapitals", "[resampling]\nscheme = \"Systematic\"\n",
                "m.toml:2:10: resampling.scheme: expected \"multinomial\", \"systematic\" or \"stratified\", "
                "got \"Systematic\"; did you mean \"systematic\"?"},
        BadFile{"emptyName", "name = \"\"\n",
                "m.toml:1:8: name: expected a text of 1 to 80 characters without control characters, got a "
                "text that is empty"},
        BadFile{"nameOverTwoLines", "name = \"a\\nb\"\n",
                "m.toml:1:8: name: expected a text of 1 to 80 characters without control characters, got a "
                "text with a control character"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the failures that happen before any TOML is read, then one readable file to show that
// read() also takes the name from the path.
TEST(MethodFile, aFileThatCannotBeReadIsNamed) {
    TempDir dir;
    EXPECT_EQ(thrown([&] { MethodFile::read(dir.getPath() + "/none.toml"); }),
              "cannot open the method file '" + dir.getPath() +
                  "/none.toml' for reading: No such file or directory");
    // A directory gets a message of its own instead of the one about opening a file.
    EXPECT_EQ(thrown([&] { MethodFile::read(dir.getPath()); }),
              "the method file '" + dir.getPath() + "' is a directory, expected a TOML file");
    const std::string file = dir.write("mine.toml", "[filter]\nparticles = 10\n");
    const Method m = MethodFile::read(file).method;
    EXPECT_EQ(m.name, "mine");
    EXPECT_EQ(m.filter.particles, 10u);
}

// Like ValidFile, but text is a single KEY=VALUE as given to --set.
struct GoodSetting {
    const char* text;
    std::function<void(Method&)> expect;
};

// The value is read as TOML where possible, so 1_000 is a thousand and quotes are removed. Keys
// that take text also accept a bare word, and for them 123 stays the text "123". The text is split
// at the first equals sign, so name=a=b sets the name to "a=b". Spaces around key and value do not
// count, while those inside a bare text do.
TEST(MethodSetting, takesATomlValueOrABareWordForAKeyThatTakesText) {
    const std::vector<GoodSetting> cases = {
        {"filter.particles=1000", [](Method& m) { m.filter.particles = 1000; }},
        {"filter.particles=1_000", [](Method& m) { m.filter.particles = 1000; }},
        {" motion.step_length_m = 0.6 ", [](Method& m) { m.motion.step_length_m = 0.6; }},
        {"barometer.sigma_hpa=1", [](Method& m) { m.barometer.sigma_hpa = 1.0; }},
        {"wifi.enabled=false", [](Method& m) { m.wifi.enabled = false; }},
        {"wifi.model=walls", [](Method& m) { m.wifi.model = Method::WifiModel::Walls; }},
        {"wifi.model=\"walls\"", [](Method& m) { m.wifi.model = Method::WifiModel::Walls; }},
        {"name=my method", [](Method& m) { m.name = "my method"; }},
        {"name=\"quoted\"", [](Method& m) { m.name = "quoted"; }},
        {"name=123", [](Method& m) { m.name = "123"; }},
        {"name=a=b", [](Method& m) { m.name = "a=b"; }},
    };
    for (const GoodSetting& c : cases) {
        LoadedMethod m;
        // Parsing and applying are two steps: parseSetting checks the key and the value on its
        // own, and apply then writes the result into a method.
        MethodFile::apply(m, MethodFile::parseSetting(c.text));
        Method expected;
        c.expect(expected);
        // Whole methods are compared, so a setting that changed a second key would fail here.
        EXPECT_EQ(m.method, expected) << c.text;
    }
}

// The messages match those for files but carry no file, line or column. 1e3 is refused for a count
// although it equals 1000, because TOML reads it as a fraction-capable number. A newline in the
// value does not start a second setting: the whole rest is quoted back as one bad value. For
// wifi.model a bare word is legal, so "wall" gets as far as the list of words, whereas
// wifi.enabled=yes already fails as a TOML value.
TEST(MethodSetting, isRefusedWithTheKeyAndWhatWasExpected) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"filter.particles", "expected KEY=VALUE, e.g. filter.particles=1000"},
        {"=5", "expected KEY=VALUE, e.g. filter.particles=1000"},
        {"filter.partcles=5", "unknown key 'filter.partcles'; did you mean 'filter.particles'?" + LIST},
        {"filter.particles=",
         "filter.particles: expected a whole number from 1 to 1000000, got '', which is no "
         "TOML value"},
        {"filter.particles=lots",
         "filter.particles: expected a whole number from 1 to 1000000, got 'lots', which is no TOML value"},
        {"filter.particles=1e3",
         "filter.particles: expected a whole number from 1 to 1000000, got the number 1000.0"},
        {"filter.particles=0", "filter.particles: expected a whole number from 1 to 1000000, got 0"},
        {"filter.particles=5\nfilter.seed=3",
         "filter.particles: expected a whole number from 1 to 1000000, got '5\nfilter.seed=3', which is no "
         "TOML value"},
        {"wifi.model=wall",
         "wifi.model: expected \"defined\" or \"walls\", got \"wall\"; did you mean \"walls\"?"},
        {"wifi.enabled=yes", "wifi.enabled: expected true or false, got 'yes', which is no TOML value"},
        {"name=",
         "name: expected a text of 1 to 80 characters without control characters, got a text that is "
         "empty"},
        {"name=a\tb", "name: expected a text of 1 to 80 characters without control characters, got a text "
                      "with a control character"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(thrown([&] { MethodFile::parseSetting(text); }), message) << text;
}

// Settings are applied in order and the last one wins, for the value as well as for its origin.
// Keys that no setting mentions keep both the file's value and the file's position.
TEST(MethodSetting, overridesTheFileAndEarlierSettingsAndNamesItselfAsTheOrigin) {
    LoadedMethod m = MethodFile::parse("name = \"base\"\n[filter]\nparticles = 100\n", "m.toml");
    MethodFile::apply(m, MethodFile::parseSetting("filter.particles=200"));
    MethodFile::apply(m, MethodFile::parseSetting("filter.particles=300"));
    MethodFile::apply(m, MethodFile::parseSetting("motion.step_length_m=0.5"));
    EXPECT_EQ(m.method.filter.particles, 300u);
    EXPECT_EQ(m.method.motion.step_length_m, 0.5);
    EXPECT_EQ(m.method.name, "base");
    EXPECT_EQ(m.originOf("filter.particles"), "--set filter.particles=300");
    EXPECT_EQ(m.originOf("name"), "m.toml:1:8");
}

// Printing must lose nothing, since a run's method can then be rebuilt from its printed form.
// Equality of the methods checks the values, equality of the hashes their canonical text, and
// printing a second time checks that the text itself is stable.
TEST(MethodPrint, readsBackToTheSameMethodAndHash) {
    Method odd = everyKeyChanged();
    // Quotes and the backslash have to be escaped in a TOML string, and the umlaut has to pass
    // through as it is.
    odd.name = "with \"quotes\" and \\ and ümlauts";
    Method small;
    // In doubles this is 0.30000000000000004, not 0.3. A printer that rounds to 15 or fewer digits
    // would read back as a different number.
    small.motion.step_length_m = 0.1 + 0.2;
    // Small enough that a printer with a fixed number of decimals would write 0 or drop digits.
    small.recovery.slow_rate = 1e-7;
    // The closest double below 360. Rounded up when printed it would become 360, which the key's
    // range refuses.
    small.heading.building_azimuth_deg = 359.99999999999994;
    for (const Method& m : {Method(), everyKeyChanged(), odd, small}) {
        const std::string printed = MethodFile::print(m);
        const Method back = parsed(printed);
        EXPECT_EQ(back, m) << printed;
        EXPECT_EQ(MethodFile::hash(back), MethodFile::hash(m));
        EXPECT_EQ(MethodFile::print(back), printed);
    }
}

// Searches the printed text from front to back, with at marking how far it has got. Since at only
// moves forward, a key or table printed out of order is not found and the test fails.
TEST(MethodPrint, givesEveryKeyWithACommentInTheOrderOfTheKeys) {
    const std::string printed = MethodFile::print(Method());
    size_t at = 0;
    std::string table;
    for (const MethodKey& k : MethodKeys::all()) {
        // A header is looked for only when the table changes, so the keys of a table must stand
        // together in the list. A key whose table is empty needs no header, as table starts out
        // empty.
        if (k.table() != table) {
            table = k.table();
            at = printed.find("\n[" + table + "]\n", at);
            ASSERT_NE(at, std::string::npos) << table;
        }
        // The newlines on both ends make this match a whole line, not the tail of a longer key or
        // the start of a longer value.
        const std::string line = "\n" + k.leaf() + " = " + MethodKey::toml(k.get(Method())) + "\n";
        const size_t keyAt = printed.find(line, at);
        ASSERT_NE(keyAt, std::string::npos) << k.name;
        // The comment lines right before it give the meaning and the range.
        std::string comment;
        // Joins the lines that start with "# " with single spaces and starts again at any other
        // line, so that only the block directly above the key is left at the end. A header, "# a"
        // and "# b" in that order give "a b".
        for (const std::string& l : lines(printed.substr(at, keyAt - at)))
            comment = l.rfind("# ", 0) == 0 ? comment + (comment.empty() ? "" : " ") + l.substr(2) : "";
        EXPECT_EQ(comment, k.meaning + "; " + k.expected()) << k.name;
        // Steps past the newline that was matched, to the start of the key's own line. That line
        // is part of the next key's stretch, where it resets the comment.
        at = keyAt + 1;
    }
    // The defined method's hash is printed as well; MethodHash below pins the same eight digits.
    EXPECT_NE(printed.find("hash cbf29ce4"), std::string::npos);
}

// The hash is there to tell whether two methods give the same results, so what has no effect on
// results must not enter it. The two texts differ in name, comment, key order, table style and in
// 0.6 against 0.60.
TEST(MethodHash, coversEveryValueButNeitherNameNorCommentsNorOrder) {
    const Method a = parsed("name = \"a\"\n[filter]\nparticles = 100\n[motion]\nstep_length_m = 0.6\n");
    const Method b = parsed("# another\nmotion.step_length_m = 0.60\nfilter.particles = 100\nname = \"b\"\n");
    EXPECT_EQ(MethodFile::hash(a), MethodFile::hash(b));
    // The text that is hashed: one line per key that departs from the defined value, with its full
    // dotted name and without the method's own name.
    EXPECT_EQ(MethodFile::canonical(a), "filter.particles = 100\nmotion.step_length_m = 0.6\n");

    // The defined evaluation hashes the empty text: FNV-1a's offset basis.
    EXPECT_EQ(MethodFile::hash(Method()), "cbf29ce4");
    EXPECT_EQ(MethodFile::label(Method()), "defined (cbf29ce4)");

    // Each key on its own changes the hash, and to a hash of its own; a key
    // that changes no result (the thread count) leaves it.
    std::vector<std::string> hashes = {MethodFile::hash(Method())};
    for (const MethodKey& k : MethodKeys::all()) {
        // The name is left out of the hash, so changing it would not give a new one.
        if (k.name == "name") continue;
        Method m;
        k.set(m, otherValue(k));
        const std::string h = MethodFile::hash(m);
        if (!k.hashed) {
            EXPECT_EQ(h, MethodFile::hash(Method())) << k.name;
            continue;
        }
        EXPECT_EQ(h.size(), 8u);
        // The list starts with the defined method's hash and grows by one per key, so this
        // compares against the defined method and every hashed key before this one.
        EXPECT_EQ(std::count(hashes.begin(), hashes.end(), h), 0) << k.name;
        hashes.push_back(h);
    }
}

// Guards the list of keys against the struct: a field added without its key, or a key wired to the
// wrong field, should be noticed here.
TEST(MethodKeys, coverEveryFieldOfTheMethodOnce) {
    // Setting every key changes every field: operator== compares them all.
    Method changed = everyKeyChanged();
    changed.name = "other";
    Method back;
    // Copies the method key by key through get and set. A key that read one field and wrote
    // another would leave the two methods different.
    for (const MethodKey& k : MethodKeys::all()) k.set(back, k.get(changed));
    EXPECT_EQ(back, changed);
    // Each key alone makes a method that is not the defined one, but for
    // the thread count, which changes no result.
    for (const MethodKey& k : MethodKeys::all()) {
        if (k.name == "name") continue;
        Method m;
        k.set(m, otherValue(k));
        EXPECT_EQ(m.isDefined(), k.name == "filter.threads") << k.name;
    }
    // Compares each pair once, by starting j behind i.
    for (size_t i = 0; i < MethodKeys::all().size(); ++i)
        for (size_t j = i + 1; j < MethodKeys::all().size(); ++j)
            EXPECT_NE(MethodKeys::all()[i].name, MethodKeys::all()[j].name);
}

// A suggestion may cross tables: "seed" without its table still leads to filter.seed. The distance
// counts single-character insertions, deletions and replacements: kitten becomes sitting by k to
// s, e to i and an added g, which is 3, and an empty text needs one insertion per letter.
TEST(MethodKeys, suggestTheNearestKeyOrTable) {
    EXPECT_EQ(MethodKeys::closest("wifi.sigma").name, "wifi.sigma_db");
    EXPECT_EQ(MethodKeys::closest("barometer.sigma").name, "barometer.sigma_hpa");
    EXPECT_EQ(MethodKeys::closest("seed").name, "filter.seed");
    EXPECT_EQ(MethodKeys::closest("resampling.threshhold").name, "resampling.threshold");
    EXPECT_EQ(MethodKeys::closestTable("smooting"), "smoothing");
    EXPECT_EQ(MethodKeys::closestTable("beacon"), "beacons");
    EXPECT_EQ(MethodKeys::editDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(MethodKeys::editDistance("", "abc"), 3u);
}

// Equal values alone would also pass for an empty file, so the number of origins is checked too:
// it shows that each key but one is written out.
TEST(ShippedMethods, definedIsEveryKeyAtTheDefinedValueButTheBuildingsAzimuth) {
    const LoadedMethod m = MethodFile::read(SOURCE_DIR + "/methods/defined.toml");
    EXPECT_EQ(m.method, Method());
    EXPECT_EQ(m.origins.size(), MethodKeys::all().size() - 1);
    EXPECT_TRUE(m.originOf("heading.building_azimuth_deg").empty());
}

// The building's azimuth is the site's: a method that set it would take the
// bundled building's direction to every other building.
TEST(ShippedMethods, trackingReadsAndGivesEveryKeyButTheBuildingsAzimuth) {
    // Only the name and the completeness are checked. The method's values may be tuned without
    // touching this test.
    const LoadedMethod m = MethodFile::read(SOURCE_DIR + "/methods/tracking.toml");
    EXPECT_EQ(m.method.name, "tracking");
    EXPECT_EQ(m.origins.size(), MethodKeys::all().size() - 1);
    EXPECT_TRUE(m.originOf("heading.building_azimuth_deg").empty());
}

// Every shipped method is written out key by key, so that a reader sees what
// it leaves at the defined value too: a key added to the program must reach
// every file.
TEST(ShippedMethods, everyMethodFileGivesEveryKeyButTheBuildingsAzimuth) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(SOURCE_DIR + "/methods"))
        if (e.path().extension() == ".toml") files.push_back(e.path());
    // Without a lower bound a wrong folder, or one without TOML files, would let the loop below
    // pass with nothing checked.
    ASSERT_GE(files.size(), 4u);
    for (const std::filesystem::path& f : files) {
        const LoadedMethod m = MethodFile::read(f.string());
        // When a key is added to the program the expected number grows with it, and each file that
        // lacks the key fails under its own path.
        EXPECT_EQ(m.origins.size(), MethodKeys::all().size() - 1) << f;
        EXPECT_TRUE(m.originOf("heading.building_azimuth_deg").empty()) << f;
    }
}

// Ties the documentation to the list of keys: adding a key or changing a default without updating
// its table row fails here.
TEST(MethodDocs, describeEveryKeyWithItsDefault) {
    const std::string docs = readFile(SOURCE_DIR + "/docs/methods.md");
    ASSERT_FALSE(docs.empty());
    for (const MethodKey& k : MethodKeys::all()) {
        // The start of a table row with the key in its first column, so that a mention of the key
        // in running text does not count.
        const std::string row = "| `" + k.name + "` |";
        const size_t at = docs.find(row);
        ASSERT_NE(at, std::string::npos) << k.name;
        // Cuts out this one row, so a default in another row cannot satisfy the check. On a last
        // line without a newline the length becomes very large and substr stops at the end of the
        // text.
        const std::string line = docs.substr(at, docs.find('\n', at) - at);
        // Looks for the default in backticks, spelled the way the program prints it as TOML, so a
        // text default needs its quotes in the row.
        EXPECT_NE(line.find("`" + MethodKey::toml(k.get(Method())) + "`"), std::string::npos)
            << k.name << ": " << line;
    }
    // The README has to mention the page, or readers would have no path to it from there.
    EXPECT_NE(readFile(SOURCE_DIR + "/README.md").find("docs/methods.md"), std::string::npos);
}

} // namespace
