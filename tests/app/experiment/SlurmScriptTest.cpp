// The Slurm job-array script against hostile texts: whatever an experiment
// file, a site, the program's own path or the command line puts into the
// script stays one word of one command, or is refused with where it came
// from. Each script is checked with bash -n, and its tasks run as Slurm runs
// them (SLURM_ARRAY_TASK_ID set) on a stand-in for the program that records
// the words it was given; a text that ran as code would make a marker file.

#include "app/cli/Options.h"
#include "app/experiment/ExperimentProgram.h"
#include "app/experiment/Runner.h"
#include "app/method/MethodKeys.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SlurmScriptTest : public ::testing::Test {
protected:
    TempDir dir;

    std::string mark() const { return dir.getPath() + "/MARK"; }
    std::string argsFile() const { return dir.getPath() + "/args"; }

    // Texts that would make the marker file if a shell read them as code.
    std::vector<std::string> hostile() const {
        const std::string m = mark();
        return {"$(touch " + m + ")",
                "`touch " + m + "`",
                "'; touch " + m + "; '",
                "\"; touch " + m + "; \"",
                "x;touch " + m + ";#",
                "x && touch " + m,
                "x | tee " + m,
                "$(touch${IFS}" + m + ")",
                "x\\",
                "*"};
    }

    // The stand-in at `path`: records its words, each ended by a NUL, and writes the summary it is asked for.
    std::string standIn(const std::string& path) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path);
        out << "#!/bin/bash\nprintf '%s\\0' \"$0\" \"$@\" >>" << Runner::shellWord(argsFile()) << "\n"
            << "while [ $# -gt 0 ]; do\n  case $1 in --summary-json) echo '{}' >\"$2\"; shift ;; esac\n"
            << "  shift\ndone\n";
        out.close();
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // One walk of the default site, the defined method, one seed.
    Experiment base() const {
        Experiment x;
        x.file = dir.getPath() + "/x.toml";
        x.output = dir.getPath() + "/out";
        x.outputPlace = x.file + ":1:10";
        x.walks = {ExperimentWalk{"w", "", "path1", "", ""}};
        x.methods = {ExperimentMethod{"m", "", {}}};
        x.seeds = {0};
        return x;
    }

    // The lines of `script` from its first #SBATCH line up to its first command.
    static std::vector<std::string> directives(const std::string& script) {
        std::vector<std::string> res;
        std::istringstream in(script);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("#SBATCH", 0) == 0) res.push_back(line);
            if (!line.empty() && line[0] != '#') break;
        }
        return res;
    }

    // Writes the script of `x`, checks it with bash -n and runs every task of
    // it; the words of every call of the program, in order.
    std::vector<std::string> runTasks(const Experiment& x, const std::string& program, const Options& o) {
        const std::vector<ExperimentRun> runs = ExperimentFile::runs(x);
        const std::string text = ExperimentProgram::slurmScript(x, runs, program, o);
        Runner::prepare(x, runs, program);
        const std::string script = dir.write("array.sh", text);
        const auto [syntax, says] = runShell("bash -n " + Runner::shellWord(script));
        EXPECT_EQ(syntax, 0) << says;
        for (size_t i = 0; i < runs.size(); ++i) {
            const auto [rc, out] =
                runShell("SLURM_ARRAY_TASK_ID=" + std::to_string(i) + " bash " + Runner::shellWord(script));
            EXPECT_EQ(rc, 0) << out;
        }
        std::vector<std::string> words;
        std::istringstream in(readFile(argsFile()));
        for (std::string w; std::getline(in, w, '\0');) words.push_back(w);
        std::filesystem::remove(argsFile());
        return words;
    }

    static bool contains(const std::vector<std::string>& v, const std::vector<std::string>& seq) {
        return std::search(v.begin(), v.end(), seq.begin(), seq.end()) != v.end();
    }
};

TEST_F(SlurmScriptTest, aHostileTextInAnyFieldStaysOneWordAndRunsNothing) {
    struct Field {
        std::string name;
        // Puts `text` into the experiment or the program's path.
        std::function<void(Experiment&, std::string&, const std::string&)> put;
        // The words the program must get; none where the text only names the run's folder.
        std::function<std::vector<std::string>(const std::string&)> words;
    };
    const auto none = [](const std::string&) { return std::vector<std::string>{}; };
    const std::vector<Field> fields = {
        {"walk name", [](Experiment& x, std::string&, const std::string& t) { x.walks[0].dataset = t; },
         [](const std::string& t) {
             return std::vector<std::string>{"--dataset", t};
         }},
        {"walk label", [](Experiment& x, std::string&, const std::string& t) { x.walks[0].label = t; }, none},
        {"recording folder",
         [](Experiment& x, std::string&, const std::string& t) {
             x.walks[0].data = t;
             x.walks[0].sequence = "29,28";
         },
         [](const std::string& t) {
             return std::vector<std::string>{"--data", t, "--sequence", "29,28"};
         }},
        {"sequence",
         [](Experiment& x, std::string&, const std::string& t) {
             x.walks[0].data = "/rec";
             x.walks[0].sequence = t;
         },
         [](const std::string& t) {
             return std::vector<std::string>{"--sequence", t};
         }},
        {"site", [](Experiment& x, std::string&, const std::string& t) { x.walks[0].site = t; },
         [](const std::string& t) {
             return std::vector<std::string>{"--site", t};
         }},
        {"method file", [](Experiment& x, std::string&, const std::string& t) { x.methods[0].file = t; },
         [](const std::string& t) {
             return std::vector<std::string>{"--method", t};
         }},
        {"method label", [](Experiment& x, std::string&, const std::string& t) { x.methods[0].label = t; },
         none},
        {"setting value",
         [](Experiment& x, std::string&, const std::string& t) {
             x.methods[0].grid = {{"name", {MethodKey::quotedText(t)}}};
         },
         [](const std::string& t) {
             return std::vector<std::string>{"--set", "name=" + MethodKey::quotedText(t)};
         }},
        {"truth", [](Experiment& x, std::string&, const std::string& t) { x.truth = t; },
         [](const std::string& t) {
             return std::vector<std::string>{"--truth", t};
         }},
        {"experiment file name",
         [](Experiment& x, std::string&, const std::string& t) { x.file = x.file + t + ".toml"; }, none},
        {"program path",
         [this](Experiment&, std::string& program, const std::string& t) {
             program = standIn(dir.getPath() + "/bin " + t + "/replay");
         },
         none},
    };
    const Options o;
    for (const Field& f : fields) {
        for (const std::string& text : hostile()) {
            SCOPED_TRACE(f.name + ": " + text);
            Experiment x = base();
            std::string program = standIn(dir.getPath() + "/replay");
            f.put(x, program, text);
            const std::vector<std::string> words = runTasks(x, program, o);
            EXPECT_FALSE(std::filesystem::exists(mark()));
            std::filesystem::remove(mark());
            // The method's print and the replay, both the program itself.
            EXPECT_EQ(std::count(words.begin(), words.end(), "--print-method"), 1);
            EXPECT_EQ(words.front(), program);
            EXPECT_TRUE(contains(words, f.words(text)));
            std::filesystem::remove_all(x.output);
        }
    }
}

TEST_F(SlurmScriptTest, theDirectivesAreOneBlockOfPlainValues) {
    Options o;
    o.partition = "short,long";
    o.slurmTime = "1-02:30:00";
    o.cpus = 3;
    Experiment x = base();
    x.seeds = {0, 1, 2};
    const std::string script =
        ExperimentProgram::slurmScript(x, ExperimentFile::runs(x), standIn(dir.getPath() + "/replay"), o);
    EXPECT_EQ(directives(script),
              (std::vector<std::string>{"#SBATCH --job-name=orvel-experiment", "#SBATCH --array=0-2",
                                        "#SBATCH --cpus-per-task=3", "#SBATCH --partition=short,long",
                                        "#SBATCH --time=1-02:30:00",
                                        "#SBATCH --output=" + x.output + "/runs/slurm-%A_%a.out"}));
    // The first comment line names the file, and nothing of it comes before the directives.
    EXPECT_EQ(script.substr(0, script.find("#SBATCH")),
              "#!/bin/bash\n# The runs of " + x.file + ", one array task each; submit with sbatch.\n");
}

TEST_F(SlurmScriptTest, whatCannotStandInTheScriptIsRefusedWithItsPlace) {
    const std::string program = standIn(dir.getPath() + "/replay");
    struct Case {
        std::string what;
        std::function<void(Experiment&, Options&, std::string&)> put;
        std::string says;
    };
    const std::string m = mark();
    const std::vector<Case> cases = {
        {"output with a line break",
         [&](Experiment& x, Options&, std::string&) { x.output += "\ntouch " + m + "\n#"; },
         ":1:10: output: the output folder"},
        {"output with a blank", [](Experiment& x, Options&, std::string&) { x.output += " two"; },
         ":1:10: output: the output folder"},
        {"output with a quote", [](Experiment& x, Options&, std::string&) { x.output += "'\""; },
         "cannot stand in the Slurm script's #SBATCH --output line"},
        {"output with a file name pattern", [](Experiment& x, Options&, std::string&) { x.output += "%j"; },
         "expected a folder whose path has only letters, digits and / . _ - + , : @ ="},
        {"output with a command",
         [&](Experiment& x, Options&, std::string&) { x.output += "$(touch " + m + ")"; }, ":1:10: output:"},
        {"partition with a line break",
         [&](Experiment&, Options& o, std::string&) { o.partition = "p\ntouch " + m; },
         "bad value for --partition"},
        {"time with a blank", [](Experiment&, Options& o, std::string&) { o.slurmTime = "10 --wrap=x"; },
         "bad value for --time"},
        {"experiment file name with a line break",
         [&](Experiment& x, Options&, std::string&) { x.file += "\ntouch " + m + "\n"; },
         "the experiment file's name has a control character"},
        {"program path with a line break",
         [&](Experiment&, Options&, std::string& p) { p = dir.getPath() + "/a\ntouch " + m + "\n/replay"; },
         "the command of the run 'w--m--seed0' has a control character"},
        {"walk name with a line break",
         [&](Experiment& x, Options&, std::string&) { x.walks[0].dataset = "p\ntouch " + m; },
         "the command of the run 'w--m--seed0' has a control character"},
    };
    for (const Case& c : cases) {
        Experiment x = base();
        Options o;
        std::string p = program;
        c.put(x, o, p);
        try {
            ExperimentProgram::slurmScript(x, ExperimentFile::runs(x), p, o);
            ADD_FAILURE() << "accepted: " << c.what;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(m));
}

} // namespace
