// Speed of the whole evaluation on the bundled path1 walk, headless, with
// the method's particles (7500 defined, 12000 tracking): the start-up
// (drawing, grid, importance, particle placement, ground truth), the milliseconds per filter update and the
// real-time factor (recording duration over replay time), each for the
// defined evaluation (argument 0) and for methods/tracking.toml (argument 1);
// and the figures of the machine-readable summary after the replay
// (--summary-json: percentiles, walking-distance error, off-grid share), as a
// share of the replay they follow.
//
// Runs from the project root; ORVEL_REPLAY_DATA=DIR replays the recording in
// DIR (its only *.csv, Steps2.txt, Turns.txt) instead of the bundled one.
//
//   build/release/bench_ReplayBench

#include "app/eval/BundledWalks.h"
#include "app/eval/Replay.h"
#include "app/eval/RunReport.h"
#include "app/eval/RunSummaryJson.h"
#include "app/method/Method.h"
#include "app/method/MethodFile.h"
#include "app/program/EvalProgram.h"
#include "app/reader/RecordingFiles.h"
#include "app/run/Eval1.h"
#include "bench/BenchProjectRoot.h"
#include "bench/BenchSite.h"
#include "bench/QuietStdout.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Argument 0 of a benchmark: the defined evaluation; 1: methods/tracking.toml.
Method methodOf(const int64_t which) {
    return which == 0 ? Method() : MethodFile::read("methods/tracking.toml").method;
}

std::unique_ptr<Eval1> makeEvaluation(const Method& method) {
    QuietStdout quiet;
    auto eval = std::make_unique<Eval1>("", method);
    if (const char* dir = std::getenv("ORVEL_REPLAY_DATA")) {
        eval->useRecording(dir, RecordingFiles::inFolder(dir), EvalBase::sequence("path1dbl"));
    } else {
        eval->useSiteWalk(*BundledWalks::find("path1"));
    }
    return eval;
}

// Null, with the benchmark marked failed, when the evaluation cannot be set up.
std::unique_ptr<Eval1> makeEvaluation(benchmark::State& state) {
    try {
        return makeEvaluation(methodOf(state.range(0)));
    } catch (...) {
        state.SkipWithError(EvalProgram::describeCurrentException().c_str());
        return nullptr;
    }
}

// Replays the evaluation with the method's own replay settings (step length,
// control), without view and pauses; returns the seconds it took.
double replayHeadless(Eval1& eval, ReplayResult& result, const std::vector<ReplayListener*>& listeners = {}) {
    std::ostringstream stats;
    ReplaySettings headless = eval.replaySettings;
    headless.drawView = false;
    headless.pause_us = 0;
    headless.hold_s = 0;
    const auto t0 = std::chrono::steady_clock::now();
    result =
        Replay::run(*eval.pf, *eval.sr, *eval.srt, *eval.srs, eval.gtw, eval.vis, headless, listeners, stats);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Eval1> eval = makeEvaluation(state);
        if (!eval) break;
        benchmark::DoNotOptimize(eval->pf->getParticles().data());
        state.PauseTiming();
        eval.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Replay(benchmark::State& state) {
    double updates = 0;
    double recording_s = 0;
    double replay_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Eval1> eval = makeEvaluation(state);
        state.ResumeTiming();
        if (!eval) break;
        ReplayResult r;
        replay_s += replayHeadless(*eval, r);

        updates += r.updates;
        recording_s += static_cast<double>(r.lastTS - r.firstTS) / 1000.0;
        state.PauseTiming();
        eval.reset();
        state.ResumeTiming();
    }
    state.counters["updates"] = updates / static_cast<double>(state.iterations());
    state.counters["ms_per_update"] = updates > 0 ? 1000.0 * replay_s / updates : 0;
    state.counters["real_time_factor"] = replay_s > 0 ? recording_s / replay_s : 0;
}
BENCHMARK(BM_Replay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SummaryFigures(benchmark::State& state) {
    double replay_s = 0;
    double figures_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Eval1> eval = makeEvaluation(state);
        if (!eval) break;
        RunReport report(eval->floors.heights_cm());
        ReplayResult r;
        replay_s += replayHeadless(*eval, r, {&report});
        state.ResumeTiming();

        const auto t1 = std::chrono::steady_clock::now();
        const RunSummaryJson::Json j = RunSummaryJson::make(report, eval->grid, RunSummaryJson::Run{});
        benchmark::DoNotOptimize(j.size());
        figures_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();

        state.PauseTiming();
        eval.reset();
        state.ResumeTiming();
    }
    state.counters["share_of_replay"] = replay_s > 0 ? figures_s / replay_s : 0;
}
BENCHMARK(BM_SummaryFigures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInProjectRoot(argc, argv);
}
