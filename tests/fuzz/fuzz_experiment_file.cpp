// The experiment file reader on arbitrary TOML text, as `orvel-eval
// experiment` reads it, in a folder with a method file m.toml, a site file
// site.toml and a recording folder walk/ beside it: it returns an experiment
// or throws ExperimentError, and nothing else. An experiment that reads
// lists walks x methods x grid points x seeds runs, each with a folder of
// its own, seeds of their own and settings that --set takes.

#include "app/experiment/ExperimentFile.h"
#include "app/experiment/Runner.h"
#include "app/method/MethodFile.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string& folder() {
    static const std::string dir = [] {
        const std::string d = FuzzTempDir::get().getPath();
        std::filesystem::create_directories(d + "/walk");
        std::ofstream(d + "/m.toml") << "name = \"m\"\n[filter]\nparticles = 100\n";
        std::ofstream(d + "/site.toml") << "name = \"s\"\n";
        return d;
    }();
    return dir;
}

void checkRuns(const Experiment& x) {
    size_t points = 0;
    for (const ExperimentMethod& m : x.methods) points += ExperimentFile::gridPoints(m).size();
    const std::vector<ExperimentRun> runs = ExperimentFile::runs(x);
    fuzzCheck(runs.size() == x.walks.size() * points * x.seeds.size(), "a run per walk, grid point and seed");
    fuzzCheck(!runs.empty(), "an experiment has a run");
    std::set<int64_t> seeds(x.seeds.begin(), x.seeds.end());
    fuzzCheck(seeds.size() == x.seeds.size() && *seeds.begin() >= 0, "seeds of their own, from 0");
    std::set<std::string> dirs;
    for (const ExperimentRun& run : runs) {
        fuzzCheck(dirs.insert(Runner::folder(x, run)).second, "every run has a folder of its own");
        fuzzCheck(!run.options.empty() && run.options.front() == "--headless", "a run replays headless");
        for (const std::string& s : run.sets) {
            try {
                MethodFile::parseSetting(s);
            } catch (const MethodError&) {
                fuzzCheck(false, "a grid point's setting is one --set takes");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        checkRuns(ExperimentFile::parse(text, folder() + "/experiment.toml"));
    } catch (const ExperimentError&) {
    }
    return 0;
}
