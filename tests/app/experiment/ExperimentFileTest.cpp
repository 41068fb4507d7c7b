// Experiment files: what a valid one expands into, and where an invalid one is refused.

#include "app/experiment/ExperimentFile.h"
#include "tests/app/eval/EvalTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

class ExperimentFileTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        std::filesystem::create_directories(dir.getPath() + "/rec/short1");
        std::filesystem::create_directories(dir.getPath() + "/methods");
        dir.write("methods/fast.toml", "name = \"fast\"\n[filter]\nparticles = 500\n");
        dir.write("site.toml", "name = \"s\"\n");
    }

    Experiment parse(const std::string& text) const {
        return ExperimentFile::parse(text, dir.getPath() + "/x.toml");
    }

    bool contains(const std::vector<std::string>& v, const std::vector<std::string>& seq) const {
        return std::search(v.begin(), v.end(), seq.begin(), seq.end()) != v.end();
    }
};

TEST_F(ExperimentFileTest, expandsWalksTimesMethodsTimesGridPointsTimesSeeds) {
    const Experiment x = parse(R"(
output = "out"
seeds = 3
truth = "route"
[[walks]]
site = "site.toml"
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
    EXPECT_EQ(x.output, dir.getPath() + "/out");
    EXPECT_EQ(x.seeds, (std::vector<int64_t>{0, 1, 2}));
    ASSERT_EQ(x.methods.size(), 2u);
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
    EXPECT_EQ(r.walk, "path1");
    EXPECT_EQ(r.method, "fast filter.particles=100 resampling.scheme=\"stratified\"");
    EXPECT_EQ(r.seed, 0);
    EXPECT_TRUE(contains(r.options, {"--site", dir.getPath() + "/site.toml"}));
    EXPECT_TRUE(contains(r.options, {"--method", dir.getPath() + "/methods/fast.toml"}));
    EXPECT_TRUE(contains(r.options, {"--set", "filter.particles=100", "--set",
                                     "resampling.scheme=\"stratified\"", "--set", "filter.seed=0"}));
    EXPECT_TRUE(contains(r.options, {"--dataset", "path1"}));
    EXPECT_TRUE(contains(r.options, {"--truth", "route"}));
    EXPECT_EQ(std::count(r.methodOptions.begin(), r.methodOptions.end(), "--dataset"), 0);

    const ExperimentRun& last = runs.back();
    EXPECT_EQ(last.walk, "short");
    EXPECT_EQ(last.seed, 2);
    EXPECT_TRUE(contains(last.options, {"--data", dir.getPath() + "/rec/short1", "--sequence", "29,29,28"}));
    EXPECT_EQ(runs[0].method, "defined");
    EXPECT_FALSE(contains(runs[0].options, {"--method"}));
}

TEST_F(ExperimentFileTest, seedsAreACountFromZeroOrAList) {
    const std::string walks = "output = \"o\"\n[[walks]]\nnames = [\"path1\"]\n[[methods]]\n";
    EXPECT_EQ(parse(walks).seeds, (std::vector<int64_t>{0}));
    EXPECT_EQ(parse("seeds = [7, 3]\n" + walks).seeds, (std::vector<int64_t>{7, 3}));
    EXPECT_EQ(ExperimentFile::runs(parse("seeds = [7, 3]\n" + walks)).back().options.back(), "path1");
}

TEST_F(ExperimentFileTest, refusesAMalformedFileAtTheLineAndColumnOfTheFault) {
    const std::string file = dir.getPath() + "/x.toml";
    const std::string ok = "[[walks]]\nnames = [\"path1\"]\n[[methods]]\n";
    struct Case {
        std::string text;
        std::string says;
    };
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
        {"output = \"o\"\n[[walks]]\nsite = \"site.toml\"\n[[methods]]\n",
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
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].sets, (std::vector<std::string>{"filter.particles=100"}));
    EXPECT_EQ(runs[0].name, "path1--a_b_c_filter.particles=100--seed0");
}

TEST_F(ExperimentFileTest, runsThatWouldShareAFolderAreRefusedWithBothNames) {
    struct Case {
        std::string walks;
        std::string methods;
        std::string says;
    };
    std::vector<Case> cases = {
        {"names = [\"a b\", \"a_b\"]", "",
         "the runs 'a b--defined--seed0' and 'a_b--defined--seed0' would share the folder "
         "runs/a_b--defined--seed0"},
        {"names = [\"w\"]", "name = \"m/1\"\n[[methods]]\nname = \"m:1\"\n",
         "the runs 'w--m/1--seed0' and 'w--m:1--seed0' would share the folder runs/w--m_1--seed0"},
        {"names = [\"a--b\", \"a\"]", "name = \"c\"\n[[methods]]\nname = \"b--c\"\n",
         "the runs 'a--b--c--seed0' and 'a--b--c--seed0' would share the folder runs/a--b--c--seed0"},
    };
    const std::string longName(250, 'w');
    cases.push_back({"names = [\"" + longName + "\"]", "",
                     "the run '" + longName +
                         "--defined--seed0' would have a folder name of 266 characters; "
                         "expected walk and method names that make one of at most 255"});
    for (const Case& c : cases) {
        const Experiment x = parse("output = \"o\"\n[[walks]]\n" + c.walks + "\n[[methods]]\n" + c.methods);
        try {
            ExperimentFile::runs(x);
            ADD_FAILURE() << "accepted:\n" << c.walks << "\n" << c.methods;
        } catch (const ExperimentError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(dir.getPath() + "/x.toml: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what << "\nexpected: " << c.says;
        }
    }
}

} // namespace

namespace {

TEST(ShippedExperiment, comparesTheDefinedMethodAndTrackingOnTheFourWalksWithEightSeeds) {
    const Experiment x =
        ExperimentFile::read(std::string(ORVEL_SOURCE_DIR) + "/experiments/defined-vs-tracking.toml");
    const std::vector<ExperimentRun> runs = ExperimentFile::runs(x);
    ASSERT_EQ(runs.size(), 4u * 2u * 8u);
    EXPECT_EQ(runs.front().method, "defined");
    EXPECT_EQ(runs.back().method, "tracking");
    EXPECT_EQ(runs.back().walk, "path4");
    EXPECT_EQ(runs.back().seed, 7);
    EXPECT_EQ(
        x.output,
        std::filesystem::path(ORVEL_SOURCE_DIR "/results/defined-vs-tracking").lexically_normal().string());
}

} // namespace
