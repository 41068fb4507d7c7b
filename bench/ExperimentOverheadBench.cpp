// What running a replay as a run of an experiment costs beyond the replay
// itself, on bundled path1 with the defined evaluation (argument 0) and
// methods/tracking.toml (argument 1), as medians over the iterations:
//   replay_s   the replay started directly, headless, its output thrown away;
//   command_s  the run's own command line started directly: the same replay
//              writing the per-update CSV and summary.json (the run's figures,
//              the walking-distance error among them);
//   run_s      the run through the experiment runner: the method printed into
//              method.toml by a child of its own, the run folder's files, the
//              command, its status.
// runner_overhead = run_s / command_s - 1 is what the runner adds to a run;
// figures_share = command_s / replay_s - 1 is what the run's files and
// figures add to the bare replay. The comparison report is written once per
// experiment and is not part of a run's cost.
//
// Runs from the project root:
//
//   build/release/bench_ExperimentOverheadBench

#include "app/experiment/ExperimentFile.h"
#include "app/experiment/Runner.h"
#include "bench/BenchProjectRoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds(const std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs `args` to its end with no output; throws unless it exits with 0.
void runQuietly(const std::vector<std::string>& args) {
    const pid_t pid = Runner::spawn(args, "/dev/null", "/dev/null");
    int ws = 0;
    if (waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws) || WEXITSTATUS(ws) != 0)
        throw std::runtime_error("'" + args[0] + "' did not run to its end");
}

void BM_RunOverhead(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvel-overhead-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string root = std::filesystem::current_path().string();
    std::string methods = "[[methods]]\nname = \"defined\"\n";
    if (state.range(0) == 1) methods = "[[methods]]\nfile = \"" + root + "/methods/tracking.toml\"\n";
    const std::string file = (dir / "x.toml").string();
    std::ofstream(file) << "output = \"out\"\nseeds = [1]\n[[walks]]\nsite = \"" << root
                        << "/measurements/bergwerk/site.toml\"\nnames = [\"path1\"]\n"
                        << methods;
    const Experiment x = ExperimentFile::read(file);
    const std::vector<ExperimentRun> runs = ExperimentFile::runs(x);
    RunnerSettings settings;
    settings.program = ORVEL_PROGRAM;
    std::vector<std::string> replay = {ORVEL_PROGRAM};
    replay.insert(replay.end(), runs.front().options.begin(), runs.front().options.end());
    const std::vector<std::string> command = Runner::command(ORVEL_PROGRAM, runs.front(), dir.string());

    std::vector<double> replay_s;
    std::vector<double> command_s;
    std::vector<double> run_s;
    for (auto _ : state) {
        std::filesystem::remove_all(x.output);
        auto t0 = std::chrono::steady_clock::now();
        runQuietly(replay);
        replay_s.push_back(seconds(t0));
        t0 = std::chrono::steady_clock::now();
        runQuietly(command);
        command_s.push_back(seconds(t0));
        t0 = std::chrono::steady_clock::now();
        const RunnerResult r = Runner::run(x, runs, settings);
        run_s.push_back(seconds(t0));
        if (r.ran != 1 || r.failed != 0) {
            state.SkipWithError("the experiment's run failed");
            break;
        }
        state.SetIterationTime(run_s.back());
    }
    std::filesystem::remove_all(dir);
    if (run_s.empty()) return;
    state.counters["replay_s"] = median(replay_s);
    state.counters["command_s"] = median(command_s);
    state.counters["run_s"] = median(run_s);
    state.counters["runner_overhead"] = median(run_s) / median(command_s) - 1.0;
    state.counters["figures_share"] = median(command_s) / median(replay_s) - 1.0;
}

} // namespace

BENCHMARK(BM_RunOverhead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

int main(int argc, char** argv) {
    return runBenchmarksInProjectRoot(argc, argv);
}
