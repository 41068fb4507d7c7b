// Speed of a method for real phones on one core: a whole replay of the museum
// walk trial01r03 (measurements/ipin2023, the other phone's walk of route 01,
// about 250 s of recording) with methods/phone.toml on one filter thread, as
// the real-time factor (recording duration over replay time) and the
// milliseconds per update. The grid, the readers and the models are built
// once per iteration outside the timing.
//
// Runs from the project root; ORVEL_PHONE_METHOD=FILE times another method
// file, ORVEL_PHONE_WALK=NAME another walk of the site.
//
//   taskset -c 3 build/release/bench_PhoneMethodBench

#include "app/building/SiteDrawing.h"
#include "app/eval/ReplayListener.h"
#include "app/eval/ReplaySettings.h"
#include "app/method/MethodFile.h"
#include "app/program/EvalProgram.h"
#include "app/reader/RecordingFiles.h"
#include "app/run/Run.h"
#include "app/site/SiteFile.h"
#include "bench/BenchProjectRoot.h"
#include "bench/QuietStdout.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

std::string fromEnv(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

void BM_PhoneMethodReplay(benchmark::State& state) {
    // the statistics lines stay out of the report
    const QuietStdout quiet;
    // a run keeps references to its site and method: they outlive every run
    std::optional<Site> site;
    Method method;
    const SiteWalk* walk = nullptr;
    try {
        site = SiteFile::read("measurements/ipin2023/site.toml");
        SiteDrawing::check(*site, site->drawing);
        method = MethodFile::read(fromEnv("ORVEL_PHONE_METHOD", "methods/phone.toml")).method;
        method.filter.threads = 1;
        const std::string walkName = fromEnv("ORVEL_PHONE_WALK", "trial01r03");
        walk = site->findWalk(walkName);
        if (walk == nullptr) {
            state.SkipWithError(("no walk " + walkName + " in measurements/ipin2023/site.toml").c_str());
            return;
        }
    } catch (...) {
        state.SkipWithError(EvalProgram::describeCurrentException().c_str());
        return;
    }
    ReplaySettings settings;
    settings.drawView = false;
    settings.pause_us = 0;
    settings.hold_s = 0;
    double recording_s = 0, replay_s = 0;
    int updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<Run>(
            *site, method,
            RunRecording{walk->runName, RecordingFiles::inFolder(walk->folder, walk->logName), walk->ids},
            RunOptions{}, TruthChoice{}, std::nullopt);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const ReplayResult r = run->replay(settings, {});
        replay_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        recording_s += static_cast<double>(r.lastTS - r.firstTS) / 1000.0;
        updates += r.updates;
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
    state.counters["real_time_factor"] = replay_s > 0 ? recording_s / replay_s : 0;
    state.counters["ms_per_update"] = updates > 0 ? 1000.0 * replay_s / updates : 0;
}

} // namespace

BENCHMARK(BM_PhoneMethodReplay)->Unit(benchmark::kSecond)->Iterations(3);

int main(int argc, char** argv) {
    return runBenchmarksInProjectRoot(argc, argv);
}
