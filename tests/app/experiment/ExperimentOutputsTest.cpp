// The experiment and the report never write over a file they read: every
// file the experiment writes into its output folder, planted there as a
// symbolic or a hard link to each kind of input, or as the input itself in
// the output folder ".", is refused before anything is written, naming both.

#include "app/experiment/ExperimentFile.h"
#include "app/experiment/Runner.h"
#include "tests/app/eval/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An experiment in `dir` with one input of each kind: the experiment file,
// a method file, a site with its drawing and survey, and a recording folder.
struct Inputs {
    // The tests search the program's errors for these exact strings in quotes, so each path must
    // be spelled as the program prints it: the folder, a slash and the relative name.
    std::string experiment;
    std::string method;
    std::string site;
    std::string drawing;
    std::string recording;
};

// `output` goes into the experiment file as given and is taken relative to that file's folder, so
// "out" means a subfolder and "." the folder of the inputs themselves. The two name parameters let
// a test give an input the name of a report.
Inputs writeExperiment(const TempDir& dir, const std::string& output,
                       const std::string& experimentName = "x.toml",
                       const std::string& methodName = "m.toml") {
    const std::string bundled = SOURCE_DIR + "/measurements/bergwerk/";
    fs::create_directories(dir.getPath() + "/site");
    // The site is copied because a link planted on it puts its target at risk: if a refusal ever
    // failed, only the copy would be overwritten and not the bundled measurements. A hard link
    // also needs both of its names on one file system.
    for (const char* f : {"site.toml", "plan.svg", "survey.csv"})
        fs::copy_file(bundled + f, dir.getPath() + "/site/" + f);
    fs::create_directories(dir.getPath() + "/walk");
    Inputs in;
    in.site = dir.getPath() + "/site/site.toml";
    in.drawing = dir.getPath() + "/site/plan.svg";
    in.recording = dir.write("walk/log.csv", "1;1;0;0;0\n");
    dir.write("walk/Steps2.txt", "100\n");
    in.method = dir.write(methodName, "name = \"m\"\n");
    // One walk, one method and no seeds or grid keep the expansion small, so the first run's name
    // is enough to find a run folder.
    in.experiment =
        dir.write(experimentName, "output = \"" + output +
                                      "\"\n[[walks]]\nsite = \"site/site.toml\"\ndata = \"walk\"\n"
                                      "sequence = \"29,29\"\n[[methods]]\nfile = \"" +
                                      methodName + "\"\n");
    return in;
}

// The files of `folder` and below, as paths relative to it.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> res;
    // Folders and links count as entries just like plain files, and the count in the first test
    // relies on that.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        res.push_back(fs::relative(e.path(), folder).string());
    std::sort(res.begin(), res.end());
    return res;
}

TEST(ExperimentOutputs, everyOutputOntoEveryKindOfInputIsRefusedBeforeAnythingIsWritten) {
    requireProgram();
    TempDir probe;
    const Inputs probeInputs = writeExperiment(probe, "out");
    // The folder name of a run comes from the program's own expansion of a throwaway experiment,
    // not from a literal. It fits the later experiments because they have the same content and
    // differ only in the temporary folder.
    const std::string run =
        "runs/" + ExperimentFile::runs(ExperimentFile::read(probeInputs.experiment)).front().name + "/";
    struct Output {
        std::string file;
        // True for a file that is an output only under --slurm; the test then adds that option.
        bool slurm;
    };
    const std::vector<Output> outputs = {
        {"report.md", false},         {"runs.csv", false},          {"summary.csv", false},
        {"cdf.png", false},           {"p75.png", false},           {Runner::LOCK, false},
        {"slurm-array.sh", true},     {run + "run.json", false},    {run + "command.txt", false},
        {run + "method.toml", false}, {run + "updates.csv", false}, {run + "summary.json", false},
        {run + "stdout.txt", false},  {run + "stderr.txt", false},  {run + "status", false},
    };
    // Each kind is the wording the error must use, paired with a pointer to the member that holds
    // that input's path. A change of wording in the program has to be repeated here.
    const std::vector<std::pair<std::string, std::string Inputs::*>> kinds = {
        {"experiment file", &Inputs::experiment},
        {"method file", &Inputs::method},
        {"site file", &Inputs::site},
        {"building drawing", &Inputs::drawing},
        {"recording file", &Inputs::recording}};
    // 15 outputs, 5 kinds and 2 sorts of link make 150 calls of the program, each in a fresh
    // folder so that no link or output is left over from the case before.
    for (const Output& out : outputs) {
        for (const auto& [kind, member] : kinds) {
            for (const bool symbolic : {true, false}) {
                TempDir dir;
                const Inputs in = writeExperiment(dir, "out");
                const std::string input = in.*member;
                const std::string planted = dir.getPath() + "/out/" + out.file;
                // The test itself has to make the run's folder to hold the link, which is why the
                // final count includes parent folders.
                fs::create_directories(fs::path(planted).parent_path());
                if (symbolic)
                    fs::create_symlink(input, planted);
                else
                    fs::create_hard_link(input, planted);
                const std::string before = readFile(input);
                const std::string what =
                    out.file + " onto the " + kind + (symbolic ? " (symlink)" : " (hard link)");

                std::vector<std::string> args = {"experiment", in.experiment};
                if (out.slurm) args.push_back("--slurm");
                const ProgramRun r = runProgram(args);
                // Status 1 is an error of the run; a bad command line would give 2.
                EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
                // The output must be named by the path of the link and not by the file it resolves
                // to, since the link is what the user has to remove.
                EXPECT_NE(r.err.find("'" + planted + "'"), std::string::npos) << what << "\n" << r.err;
                EXPECT_NE(r.err.find("the " + kind + " '" + input + "'"), std::string::npos) << what << "\n"
                                                                                             << r.err;
                EXPECT_NE(r.err.find("an output must never overwrite an input"), std::string::npos) << r.err;
                EXPECT_EQ(readFile(input), before) << what;
                // Not even the folders of the runs or the lock are made.
                const auto depth = static_cast<size_t>(std::count(out.file.begin(), out.file.end(), '/')) + 1;
                // The entries are the planted link and its parent folders: "report.md" has no
                // slash and gives 1, while a file in a run folder has two and gives 3 (runs, the
                // run's folder, the link). One entry more means the program made something.
                EXPECT_EQ(filesBelow(dir.getPath() + "/out").size(), depth) << what;
            }
        }
    }
}

TEST(ExperimentOutputs, anInputNamedLikeAReportInTheOutputFolderIsRefused) {
    requireProgram();
    struct Case {
        std::string experimentName;
        std::string methodName;
        std::string refused;
    };
    for (const Case& c :
         {Case{"report.md", "m.toml", "report.md"}, Case{"x.toml", "summary.csv", "summary.csv"},
          Case{"runs.csv", "m.toml", "runs.csv"}}) {
        TempDir dir;
        // With "." as output the reports would land beside the inputs, so no link is needed: the
        // input already has the report's path.
        const Inputs in = writeExperiment(dir, ".", c.experimentName, c.methodName);
        const std::string victim = dir.getPath() + "/" + c.refused;
        const std::string before = readFile(victim);
        const ProgramRun r = runProgram({"experiment", in.experiment});
        EXPECT_EQ(r.status, 1) << c.refused << "\n" << r.err;
        // The text stops before the kind of input because it differs between the cases: the
        // experiment file in the first and third, the method file in the second.
        EXPECT_NE(r.err.find("the report '" + dir.getPath() + "/" + c.refused + "' is the "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("give the experiment another output folder"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(victim), before);
        EXPECT_FALSE(fs::exists(dir.getPath() + "/runs")) << c.refused;
    }
}

// The report of finished runs refuses a report file that is a file of the
// runs it reads (a link in the folder it writes to).
TEST(ExperimentOutputs, theReportRefusesToWriteOverAFileOfItsRuns) {
    requireProgram();
    TempDir dir, out;
    fs::create_directories(dir.getPath() + "/runs/r");
    // These four files make up a finished run, so the report gets as far as its outputs and fails
    // on the link alone.
    dir.write("runs/r/run.json",
              "{\"name\": \"r\", \"walk\": \"w\", \"method\": \"m\", \"sets\": [], \"seed\": 0}\n");
    const std::string summary = dir.write("runs/r/summary.json", "{\"error_m\": {\"p75\": 1.5}}\n");
    dir.write("runs/r/updates.csv", "update,err_cm\n1,150\n");
    dir.write("runs/r/status", "ok\n");
    // The link is in the separate --out folder, so comparing the folders would not reveal the
    // clash; only the file behind the link does.
    fs::create_symlink(summary, out.getPath() + "/summary.csv");
    const ProgramRun r = runProgram({"report", dir.getPath(), "--out", out.getPath()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the report '" + out.getPath() + "/summary.csv' is the run file '" + summary + "'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(summary), "{\"error_m\": {\"p75\": 1.5}}\n");
    // Nothing blocks report.md itself, so its absence shows that the refusal came before the other
    // reports were written.
    EXPECT_FALSE(fs::exists(out.getPath() + "/report.md"));
}

} // namespace
