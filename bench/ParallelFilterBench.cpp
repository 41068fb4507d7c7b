// Speed of the filter on threads: the bundled path1 walk with particle
// streams (filter.random = "per_particle"), its first 60 updates, for 7500,
// 30000 and 100000 particles on 1, 2, 4, 8 threads and one per core. Reports
// the milliseconds per update and the real-time factor (recording time of
// those updates over their replay time); the grid is built once.
//
//   build/release/bench_ParallelFilterBench
//
// The figures depend on how busy the machine is: compare the counts side by
// side in one run, and give the machine's cores and load with them.

#include "Orvel/os/Parallel.h"
#include "app/eval/BundledWalks.h"
#include "app/eval/Replay.h"
#include "app/eval/ReplayListener.h"
#include "app/method/Method.h"
#include "app/program/EvalProgram.h"
#include "app/run/Eval1.h"
#include "app/run/MethodFilter.h"
#include "bench/BenchProjectRoot.h"
#include "bench/BenchSite.h"
#include "bench/QuietStdout.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int UPDATES = 60;

// User and system time of every thread of the process so far, s.
double processCpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto s = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return s(u.ru_utime) + s(u.ru_stime);
}

class StopAfter : public ReplayListener {
public:
    volatile std::sig_atomic_t stop = 0;
    void onUpdate(const ReplayUpdate& u) override {
        if (u.cnt >= UPDATES) stop = 1;
    }
};

Method streams(const uint32_t particles, const unsigned threads) {
    Method m;
    m.filter.particles = particles;
    m.filter.threads = threads;
    m.filter.random = Method::Filter::Random::PerParticle;
    return m;
}

// One evaluation, and so one grid, for every benchmark.
Eval1& evaluation() {
    static std::unique_ptr<Eval1> eval = [] {
        QuietStdout quiet;
        return std::make_unique<Eval1>("", streams(7500, 1));
    }();
    return *eval;
}

// Argument 0: particles; argument 1: threads, 0 for one per core.
void BM_ParticleStreams(benchmark::State& state) {
    const uint32_t particles = static_cast<uint32_t>(state.range(0));
    const unsigned threads =
        state.range(1) == 0 ? Orvel::Parallel::cores() : static_cast<unsigned>(state.range(1));
    double replay_s = 0;
    double cpu_s = 0;
    double recording_s = 0;
    double updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Eval1& eval = evaluation();
        const Method m = streams(particles, threads);
        eval.pf.reset();
        eval.parallel = std::make_unique<Orvel::Parallel>(threads);
        eval.pf = MethodFilter::makeFilter(eval.grid, m, eval.parallel.get());
        // Wires the transition and the variants onto the new filter and threads.
        eval.useSiteWalk(*BundledWalks::find("path1"));
        ReplaySettings headless;
        headless.drawView = false;
        headless.pause_us = 0;
        headless.hold_s = 0;
        StopAfter stop;
        headless.stop = &stop.stop;
        std::ostringstream stats;
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0_s = processCpu_s();
        const ReplayResult r = Replay::run(*eval.pf, *eval.sr, *eval.srt, *eval.srs, eval.gtw, eval.vis,
                                           headless, {&stop}, stats);
        cpu_s += processCpu_s() - cpu0_s;
        replay_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        updates += r.updates;
        recording_s += static_cast<double>(r.lastTS - r.firstTS) / 1000.0;
    }
    state.counters["threads"] = threads;
    state.counters["ms_per_update"] = updates > 0 ? 1000.0 * replay_s / updates : 0;
    state.counters["real_time_factor"] = replay_s > 0 ? recording_s / replay_s : 0;
    state.counters["cpu_ms_per_update"] = updates > 0 ? 1000.0 * cpu_s / updates : 0;
    state.counters["cores_busy"] = replay_s > 0 ? cpu_s / replay_s : 0;
}
BENCHMARK(BM_ParticleStreams)
    ->ArgsProduct({{7500, 30000, 100000}, {1, 2, 4, 8, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInProjectRoot(argc, argv);
}
