// Experiment files: what a valid one expands into, and where an invalid one is refused.

#include "app/experiment/ExperimentFile.h"
#include "app/method/MethodFile.h"
#include "tests/app/eval/EvalTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Feeds experiment texts to the parser as if they stood in x.toml in a temporary folder, then
// expands the result into runs or expects a refusal. That file is not written: its path serves to
// resolve relative paths and to begin the error messages. Parsing gives the walks, methods and
// seeds, and ExperimentFile::runs() multiplies them out, so a fault can show in either step. Tests
// of valid texts look at the order, options and folder names of the runs, those of invalid texts
// at the position and wording of the message.
class ExperimentFileTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so folders made in one test are not
    // there in the next.
    TempDir dir;
    void SetUp() override {
        // The recording folder stays empty: these tests expand runs without starting them, and the
        // parser refuses a folder that does not exist.
        std::filesystem::create_directories(dir.getPath() + "/rec/short1");
        std::filesystem::create_directories(dir.getPath() + "/methods");
        dir.write("methods/fast.toml", "name = \"fast\"\n[filter]\nparticles = 500\n");
    }

    // The bundled site: its walks are path1 to path4.
    const std::string site = std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/site.toml";

    Experiment parse(const std::string& text) const {
        return ExperimentFile::parse(text, dir.getPath() + "/x.toml");
    }

    // Reading `text` and making its runs is refused at "x.toml" + `says`, with `also` in the message.
    void expectRefused(const std::string& text, const std::string& says, const std::string& also = "") const {
        // Both steps are inside the try, so it does not matter which of them refuses. An exception
        // of another type is not caught and fails the test.
        try {
            ExperimentFile::runs(parse(text));
            ADD_FAILURE() << "accepted:\n" << text;
        } catch (const ExperimentError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(dir.getPath() + "/x.toml" + says), std::string::npos)
                << what << "\nexpected: " << says;
            // With the default empty text, find() returns 0 and this check passes.
            EXPECT_NE(what.find(also), std::string::npos) << what << "\nexpected: " << also;
        }
    }

    // Looks for the words side by side and in this order. An option is thus found together with
    // its own value, not with the value of another option.
    bool contains(const std::vector<std::string>& v, const std::vector<std::string>& seq) const {
        return std::search(v.begin(), v.end(), seq.begin(), seq.end()) != v.end();
    }
};

// Two walks of a site and one recording folder meet a method without a file and one with two grid
// keys, which covers the axes of the expansion in one text.
TEST_F(ExperimentFileTest, expandsWalksTimesMethodsTimesGridPointsTimesSeeds) {
    const Experiment x = parse(R"(
output = "out"
seeds = 3
truth = "route"
[[walks]]
site = ")" + site + R"("
names = ["path1", "path2"]
[[walks]]
name = "short"
data = "rec/short1"
sequence = "29,29,28"
[[methods]]
[[methods]]
file = "methods/fast.toml"
grid.filter.particles = [100, 200]
grid."resampling.scheme" = ["systematic", "stratified"]
)");
    // The relative output folder is taken from the folder of the experiment file, not from the
    // working directory.
    EXPECT_EQ(x.output, dir.getPath() + "/out");
    EXPECT_EQ(x.seeds, (std::vector<int64_t>{0, 1, 2}));
    ASSERT_EQ(x.methods.size(), 2u);
    // A [[methods]] table without file and name is labelled "defined".
    EXPECT_EQ(x.methods[0].label, "defined");
    EXPECT_EQ(x.methods[1].label, "fast");

    const std::vector<ExperimentRun> runs = ExperimentFile::runs(x);
    // 3 walks x (1 + 2 x 2 grid points) x 3 seeds.
    ASSERT_EQ(runs.size(), 3u * 5u * 3u);
    std::set<std::string> names;
    for (const ExperimentRun& r : runs) names.insert(r.name);
    EXPECT_EQ(names.size(), runs.size()) << "every run has a folder of its own";

    // The first key varies slowest, the seeds fastest.
    const ExperimentRun& r = runs[3 + 3];
    // Runs 0 to 2 are the defined method with seeds 0 to 2, runs 3 to 5 the first grid point (100,
    // systematic). Run 6 is therefore the second point (100, stratified) with seed 0, still on the
    // first walk.
    EXPECT_EQ(r.walk, "path1");
    // A text value keeps its TOML quotes in the label and in the --set option, while a number has
    // none.
    EXPECT_EQ(r.method, "fast filter.particles=100 resampling.scheme=\"stratified\"");
    EXPECT_EQ(r.seed, 0);
    EXPECT_TRUE(contains(r.options, {"--site", site}));
    EXPECT_TRUE(contains(r.options, {"--method", dir.getPath() + "/methods/fast.toml"}));
    // The grid's settings come in the order of the keys, followed by the seed's.
    EXPECT_TRUE(contains(r.options, {"--set", "filter.particles=100", "--set",
                                     "resampling.scheme=\"stratified\"", "--set", "filter.seed=0"}));
    EXPECT_TRUE(contains(r.options, {"--dataset", "path1"}));
    EXPECT_TRUE(contains(r.options, {"--truth", "route"}));
    // The method's options are also kept apart from those that choose the walk.
    EXPECT_EQ(std::count(r.methodOptions.begin(), r.methodOptions.end(), "--dataset"), 0);

    const ExperimentRun& last = runs.back();
    EXPECT_EQ(last.walk, "short");
    EXPECT_EQ(last.seed, 2);
    EXPECT_TRUE(contains(last.options, {"--data", dir.getPath() + "/rec/short1", "--sequence", "29,29,28"}));
    EXPECT_EQ(runs[0].method, "defined");
    // The defined method is what the program gets without --method, so the option must be absent.
    EXPECT_FALSE(contains(runs[0].options, {"--method"}));
}

// Without the key there is the single seed 0. A list keeps its order, so 7 stays before 3.
TEST_F(ExperimentFileTest, seedsAreACountFromZeroOrAList) {
    const std::string walks = "output = \"o\"\n[[walks]]\nnames = [\"path1\"]\n[[methods]]\n";
    EXPECT_EQ(parse(walks).seeds, (std::vector<int64_t>{0}));
    EXPECT_EQ(parse("seeds = [7, 3]\n" + walks).seeds, (std::vector<int64_t>{7, 3}));
    // The walk's name is the last option, so the walk is chosen after the seed has been set.
    EXPECT_EQ(ExperimentFile::runs(parse("seeds = [7, 3]\n" + walks)).back().options.back(), "path1");
}

// Here parse() alone has to refuse the text; making the runs is not part of the check.
TEST_F(ExperimentFileTest, refusesAMalformedFileAtTheLineAndColumnOfTheFault) {
    const std::string file = dir.getPath() + "/x.toml";
    const std::string ok = "[[walks]]\nnames = [\"path1\"]\n[[methods]]\n";
    struct Case {
        std::string text;
        std::string says;
    };
    // Lines and columns count from 1 and point at the faulty value where there is one. In
    // "grid.filter.particles = [100, 0]" the bracket is column 25, 100 starts at 26 and the 0 at
    // 31. A table or key that is absent altogether is reported at 1:1. Numbers are compared by
    // value, so 7e-1 repeats 0.7. The name of 300 characters is longer than the file system takes,
    // and the system's reason then ends the message.
    const std::vector<Case> cases = {
        {"output = \n", ":1:10: TOML syntax error"},
        {ok, ":1:1: expected the output folder"},
        {"output = \"o\"\nouptut = 1\n" + ok,
         ":2:1: unknown key 'ouptut' in the experiment file; expected output"},
        {"output = \"o\"\nseeds = 0\n" + ok, ":2:9: seeds: expected a count from 1 to 10000"},
        {"output = \"o\"\nseeds = [1, 1]\n" + ok, ":2:13: seeds: the seed 1 is given twice"},
        {"output = \"o\"\nseeds = [-1]\n" + ok, ":2:10: seeds: expected whole numbers from 0"},
        {"output = \"o\"\n[[methods]]\n", ":1:1: expected at least one [[walks]] table"},
        {"output = \"o\"\n[[walks]]\nnames = [\"path1\"]\n", ":1:1: expected at least one [[methods]] table"},
        {"output = \"o\"\n[[walks]]\nnames = [\"p\", \"p\"]\n[[methods]]\n",
         ":3:15: the walk 'p' is given twice"},
        {"output = \"o\"\n[[walks]]\ndata = \"rec/short1\"\n[[methods]]\n",
         ":3:8: data: a recording folder needs its waypoint sequence"},
        {"output = \"o\"\n[[walks]]\ndata = \"rec/none\"\nsequence = \"1\"\n[[methods]]\n",
         ":3:8: data: the recording folder '" + dir.getPath() + "/rec/none' does not exist"},
        {"output = \"o\"\n[[walks]]\nsite = \"" + site + "\"\n[[methods]]\n",
         ":2:1: [[walks]]: expected either"},
        {"output = \"o\"\n" + ok + "file = \"methods/none.toml\"\n", ":5:8: file: the method file"},
        {"output = \"o\"\n" + ok + "grid.filter.particle = [1]\n",
         ":5:13: grid: unknown key 'filter.particle'; did you mean 'filter.particles'?"},
        {"output = \"o\"\n" + ok + "grid.filter.particles = [100, 0]\n",
         ":5:31: grid: filter.particles: expected a whole number from 1"},
        {"output = \"o\"\n" + ok + "grid.filter.particles = [1000, 1000]\n",
         ":5:32: grid: filter.particles: the value 1000 is given twice; expected every value once"},
        {"output = \"o\"\n" + ok + "grid.motion.step_length_m = [0.7, 0.6, 7e-1]\n",
         ":5:40: grid: motion.step_length_m: the value 0.7 is given twice"},
        {"output = \"o\"\n" + ok + "grid.\"wifi.model\" = [\"walls\"]\ngrid.wifi.model = [\"defined\"]\n",
         ":5:6: grid: the key 'wifi.model' is given twice; expected every key once"},
        {"output = \"o\"\n[[walks]]\ndata = \"" + std::string(300, 'r') +
             "\"\nsequence = \"1\"\n[[methods]]\n",
         ":3:8: data: the recording folder '" + dir.getPath() + "/" + std::string(300, 'r') +
             "' does not exist: File name too long"},
        {"output = \"o\"\n" + ok + "grid.filter.seed = [1]\n",
         ":5:13: grid: filter.seed comes from the experiment's seeds"},
        {"output = \"o\"\n" + ok + "[[methods]]\n", ":5:1: the method 'defined' is given twice"},
        {"output = \"o\"\n" + ok + "colour = 1\n",
         ":5:1: unknown key 'colour' in [[methods]]; expected file, name, grid"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const ExperimentError& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only there, so this asks that the
            // message begins with the file's path.
            EXPECT_EQ(what.rfind(file, 0), 0u) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what << "\nexpected: " << c.says;
        }
    }
}

TEST_F(ExperimentFileTest, aGridWithoutListIsOneValueAndAFolderNameKeepsOnlySafeCharacters) {
    const Experiment x =
        parse("output = \"o\"\n[[walks]]\nnames = [\"path1\"]\n[[methods]]\nname = \"a b/c\"\n"
              "grid.filter.particles = 100\n");
    const std::vector<ExperimentRun> runs = ExperimentFile::runs(x);
    // One walk, one grid point and the default seed.
    ASSERT_EQ(runs.size(), 1u);
    // The seed is not among these settings, though it is passed to the program as a --set option
    // too.
    EXPECT_EQ(runs[0].sets, (std::vector<std::string>{"filter.particles=100"}));
    // The replaced characters of "a b/c" mark the name with the hash of the whole text.
    EXPECT_EQ(runs[0].name, "path1--a_b_c_filter.particles=100--seed0-" +
                                MethodFile::textHash("path1--a b/c filter.particles=100--seed0"));
}

TEST_F(ExperimentFileTest, aTextWithAControlCharacterIsRefusedAtItsKey) {
    // This folder exists, so the case with the tab is refused for the character and not for a
    // missing folder.
    std::filesystem::create_directories(dir.getPath() + "/rec/a\tb");
    struct Case {
        std::string text;
        std::string says;
    };
    const std::string walks = "[[walks]]\nnames = [\"path1\"]\n";
    const std::string methods = "[[methods]]\n";
    // The doubled backslashes leave an escape in the TOML text, so the file itself is well formed
    // and the control character appears only in the decoded value. Delete (007f) counts as one as
    // well, and a zero character must be noticed rather than end the text early.
    const std::vector<Case> cases = {
        {"output = \"o\\ntouch X\\n#\"\n" + walks + methods, ":1:10: output: expected the output folder"},
        {"output = \"o\"\ntruth = \"t\\u007f\"\n" + walks + methods, ":2:9: truth: expected 'defined'"},
        {"output = \"o\"\n[[walks]]\nnames = [\"path1\", \"p\\r\"]\n" + methods,
         ":3:19: names: expected a walk"},
        {"output = \"o\"\n[[walks]]\nsite = \"s\\n.toml\"\nnames = [\"path1\"]\n" + methods,
         ":3:8: site: expected the site file"},
        {"output = \"o\"\n[[walks]]\ndata = \"rec/a\\tb\"\nsequence = \"1\"\n" + methods,
         ":3:8: data: expected the recording folder"},
        {"output = \"o\"\n[[walks]]\ndata = \"rec/short1\"\nsequence = \"1\\n2\"\n" + methods,
         ":4:12: sequence: expected the waypoint ids"},
        {"output = \"o\"\n[[walks]]\ndata = \"rec/short1\"\nsequence = \"1\"\nname = \"a\\u0000\"\n" +
             methods,
         ":5:8: name: expected the walk's name"},
        {"output = \"o\"\n" + walks + methods + "file = \"methods/\\nfast.toml\"\n",
         ":5:8: file: expected the method file"},
        {"output = \"o\"\n" + walks + methods + "name = \"m\\u001b[2J\"\n",
         ":5:8: name: expected the method's name"},
    };
    // The message names the setting at its position and gives this reason in all the cases.
    for (const Case& c : cases) expectRefused(c.text, c.says, "without control characters, got one");
}

TEST_F(ExperimentFileTest, aWalkTheSiteDoesNotHaveIsRefusedWithTheSitesWalks) {
    struct Case {
        std::string text;
        std::string says;
    };
    const std::string methods = "[[methods]]\n";
    // The second case names no site and is checked against the bundled one, and it shows that
    // upper and lower case differ in walk names. The third gives a method file as the site: the
    // message has the position in the experiment file first and then the one inside the file it
    // names.
    const std::vector<Case> cases = {
        {"output = \"o\"\n[[walks]]\nsite = \"" + site + "\"\nnames = [\"path1\", \"path9\"]\n" + methods,
         ":4:19: names: the site '" + site +
             "' has no walk 'path9'; expected one of path1, path2, path3, path4"},
        {"output = \"o\"\n[[walks]]\nnames = [\"Path2\"]\n" + methods,
         ":3:10: names: the site './measurements/bergwerk/site.toml' has no walk 'Path2'; expected one of "
         "path1, path2"},
        {"output = \"o\"\n[[walks]]\nsite = \"methods/fast.toml\"\nnames = [\"path1\"]\n" + methods,
         ":3:8: site: " + dir.getPath() + "/methods/fast.toml:2:2: unknown key 'filter'"},
    };
    for (const Case& c : cases) expectRefused(c.text, c.says);
}

// Run folders: one per run, the same every time the file is read, the readable name where it loses nothing.
TEST_F(ExperimentFileTest, everyRunHasAFolderOfItsOwnThatStaysTheSame) {
    // Both folder names turn into "a_b" once the space is replaced, so without a further mark
    // their runs would share a folder.
    std::filesystem::create_directories(dir.getPath() + "/rec/a b");
    std::filesystem::create_directories(dir.getPath() + "/rec/a_b");
    const std::string walks = "[[walks]]\ndata = \"rec/a b\"\nsequence = \"1\"\n"
                              "[[walks]]\ndata = \"rec/a_b\"\nsequence = \"1\"\n";
    // The two methods made from this differ in their last character alone, the 201st, which is
    // lost when a name is shortened.
    const std::string longName(200, 'm');
    struct Case {
        std::string text;
        size_t runs;
        // Folder names that must be among the runs'.
        std::vector<std::string> plain;
    };
    // The names listed as plain need no replacement and have to stay as they are, without a hash,
    // even when another run's name is reduced to the same text. The grid case has three values
    // that all become "x_y".
    const std::vector<Case> cases = {
        {"output = \"o\"\n" + walks + "[[methods]]\n[[methods]]\nname = \"other\"\n",
         4,
         {"a_b--defined--seed0", "a_b--other--seed0"}},
        {"output = \"o\"\n[[walks]]\nnames = [\"path1\"]\n[[methods]]\nname = \"m n\"\n[[methods]]\n"
         "name = \"m_n\"\n",
         2,
         {"path1--m_n--seed0"}},
        {"output = \"o\"\n[[walks]]\nnames = [\"path1\"]\n[[methods]]\ngrid.name = [\"x y\", \"x_y\", "
         "\"x/y\"]\n",
         3,
         {}},
        {"output = \"o\"\n[[walks]]\nnames = [\"path1\"]\n[[methods]]\nname = \"" + longName +
             "1\"\n[[methods]]\n"
             "name = \"" +
             longName + "2\"\n",
         2,
         {}},
    };
    for (const Case& c : cases) {
        const std::vector<ExperimentRun> runs = ExperimentFile::runs(parse(c.text));
        ASSERT_EQ(runs.size(), c.runs) << c.text;
        std::set<std::string> names;
        for (const ExperimentRun& r : runs) {
            names.insert(r.name);
            // A changed name ends in a dash and a hash, for which the bound leaves 9 characters
            // beyond the limit.
            EXPECT_LE(r.name.size(), ExperimentFile::MAX_FOLDER_NAME + 9) << r.name;
            // Applying the rule to a finished folder name must change nothing, also for a name
            // that was shortened and already carries its hash.
            EXPECT_EQ(ExperimentFile::folderName(r.name), r.name);
        }
        EXPECT_EQ(names.size(), runs.size()) << c.text;
        for (const std::string& p : c.plain) EXPECT_EQ(names.count(p), 1u) << p;
        // Reading the text a second time must give the same names in the same order, so they
        // cannot depend on chance or on an earlier call.
        const std::vector<ExperimentRun> again = ExperimentFile::runs(parse(c.text));
        for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(again[i].name, runs[i].name);
    }
}

TEST_F(ExperimentFileTest, twoRunsOfOneFolderAreRefused) {
    struct Case {
        std::string text;
        std::string says;
    };
    // Two cases repeat a grid value, the second in another spelling: 1 and 1.0 are one number. In
    // the last case the parts are joined by "--", so "x--y" with "z" and "x" with "y--z" both give
    // "x--y--z--seed0". No single line is at fault there, and the message has no position after
    // the file name.
    const std::vector<Case> cases = {
        {"output = \"o\"\n[[walks]]\nnames = [\"path1\"]\n[[methods]]\ngrid.filter.particles = [100, 100]\n",
         ":5:31: grid: filter.particles: the value 100 is given twice"},
        {"output = \"o\"\n[[walks]]\nnames = [\"path1\"]\n[[methods]]\ngrid.wifi.exponent = [1, 1.0]\n",
         ":5:26: grid: wifi.exponent: the value 1.0 is given twice"},
        {"output = \"o\"\n[[walks]]\ndata = \"rec/short1\"\nsequence = \"1\"\nname = \"x--y\"\n[[walks]]\n"
         "data = \"rec/short1\"\nsequence = \"1\"\nname = \"x\"\n[[methods]]\nname = \"z\"\n[[methods]]\n"
         "name = \"y--z\"\n",
         ": the runs (walk 'x--y', method 'z', seed 0) and (walk 'x', method 'y--z', seed 0) would share "
         "the run folder 'runs/x--y--z--seed0'"},
    };
    for (const Case& c : cases) expectRefused(c.text, c.says);
}

// The runs are counted from the axes alone: a count past the limit, or past 64 bits, makes no run.
TEST_F(ExperimentFileTest, theRunCountIsCheckedBeforeAnyRunIsMade) {
    // Builds the experiment directly, since axes of this size would make a long text. The values
    // are plain counters, because counting looks at the sizes of the lists and not at what they
    // hold.
    const auto experiment = [](const size_t walks, const std::vector<size_t>& gridSizes, const size_t seeds) {
        Experiment x;
        x.file = "x.toml";
        x.walks.resize(walks);
        // The labels differ so that the case which does make its runs has no two runs in one
        // folder.
        for (size_t i = 0; i < walks; ++i) x.walks[i].label = "w" + std::to_string(i);
        for (size_t i = 0; i < seeds; ++i) x.seeds.push_back(static_cast<int64_t>(i));
        ExperimentMethod m;
        m.label = "m";
        for (const size_t n : gridSizes) {
            std::vector<std::string> values;
            for (size_t i = 0; i < n; ++i) values.push_back(std::to_string(i));
            // The keys become k0, k1 and so on, from the number of axes already there.
            m.grid.emplace_back("k" + std::to_string(m.grid.size()), values);
        }
        // The second method has no grid and counts as one point, so the sum over the methods is
        // the product of the grid sizes plus 1.
        x.methods = {m, ExperimentMethod{"defined", "", {}}};
        return x;
    };
    struct Case {
        Experiment x;
        uint64_t limit;
        // The count, or what the refusal says.
        uint64_t count;
        std::string says;
    };
    // The limit itself is still allowed: 1010 runs pass at 1010 and are refused at 1009. With
    // UINT64_MAX as the limit only an overflow can refuse. Sixteen axes of 16 values overflow in
    // the product of one method's grid, since 16^16 is 2^64. Sixty-three axes of 2 values give
    // 2^63 + 1 points, which fit, and the overflow comes when they are multiplied by the 2 walks.
    const std::vector<Case> cases = {
        // 2 walks x (10 x 10 + 1) points x 5 seeds.
        {experiment(2, {10, 10}, 5), 1010, 1010, ""},
        {experiment(2, {10, 10}, 5), 1009, 0,
         "x.toml: the experiment makes 1010 runs (walks x grid points of its methods x seeds = 2 x 101 x 5), "
         "more "
         "than the 1009 allowed; check its seeds and grids, or allow them with --max-runs 1010"},
        {experiment(1, {10, 10, 10}, 10000), ExperimentFile::MAX_RUNS, 0,
         "makes 10010000 runs (walks x grid points of its methods x seeds = 1 x 1001 x 10000), more than the "
         "100000 allowed"},
        // 2^64 grid points: one past the largest count.
        {experiment(1, std::vector<size_t>(16, 16), 1), UINT64_MAX, 0,
         "makes more than 18446744073709551615 runs (walks x grid points of its methods x seeds = 1 x more "
         "than "
         "18446744073709551615 x 1)"},
        // 2^63 + 1 points fit, twice that does not.
        {experiment(2, std::vector<size_t>(63, 2), 1), UINT64_MAX, 0,
         "makes more than 18446744073709551615 runs (walks x grid points of its methods x seeds = 2 x "
         "9223372036854775809 x 1), more than the 18446744073709551615 allowed; check its seeds and grids"},
    };
    for (const Case& c : cases) {
        if (c.says.empty()) {
            EXPECT_EQ(ExperimentFile::checkCount(c.x, c.limit), c.count);
            // The count has to agree with the runs really made. This is done just for the accepted
            // case, as the refused ones would be far too many to build.
            EXPECT_EQ(ExperimentFile::runs(c.x).size(), c.count);
            continue;
        }
        try {
            ExperimentFile::checkCount(c.x, c.limit);
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const ExperimentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // Where the count does not fit into 64 bits, count() gives no value and the message
            // must not offer --max-runs, because no limit could admit the runs. In the other
            // refusals the option has to be named.
            EXPECT_EQ(std::string(e.what()).find("--max-runs") == std::string::npos,
                      !ExperimentFile::count(c.x));
        }
    }
}

} // namespace

namespace {

// Reads the experiment from disk, so an edit to the file that changes its size or order fails
// here. The first and last runs are enough to pin the order: walks outermost, then methods, then
// seeds, of which 7 is the last of eight.
TEST(ShippedExperiment, comparesTheDefinedMethodAndTrackingOnTheFourWalksWithEightSeeds) {
    const Experiment x =
        ExperimentFile::read(std::string(ORVEL_SOURCE_DIR) + "/experiments/defined-vs-tracking.toml");
    const std::vector<ExperimentRun> runs = ExperimentFile::runs(x);
    ASSERT_EQ(runs.size(), 4u * 2u * 8u);
    EXPECT_EQ(runs.front().method, "defined");
    EXPECT_EQ(runs.back().method, "tracking");
    EXPECT_EQ(runs.back().walk, "path4");
    EXPECT_EQ(runs.back().seed, 7);
    // The expected path is brought to its normal form, without "." and ".." parts, so the output
    // folder has to be stored in that form too.
    EXPECT_EQ(
        x.output,
        std::filesystem::path(ORVEL_SOURCE_DIR "/results/defined-vs-tracking").lexically_normal().string());
}

} // namespace
