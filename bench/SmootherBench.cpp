// Cost of offline smoothing for the evaluation's 7500 particles: recording
// one update and settling the estimate a fixed lag back, per lag, and the
// final backward pass over a whole walk of 250 updates. The parents are
// those of a multinomial resampling of likelihood-like weights, so that the
// lineages coalesce as in a real run. The history's memory is reported as a
// counter (bytes held for the positions and parents).

#include "app/method/Method.h"
#include "app/particles/MyState.h"
#include "app/smoothing/Smoother.h"
#include "bench/BenchSite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t NUM_PARTICLES = 7500;
constexpr int WALK_UPDATES = 250;

using Particles = std::vector<Orvel::Particle<MyState>>;

// Moves the set by a step, weighs it and resamples it by its weights, as the
// filter does between two recordings.
class Churn {
public:
    Churn() : particles(NUM_PARTICLES), copy(NUM_PARTICLES) {}

    Particles& next() {
        std::normal_distribution<float> step(0.0f, 50.0f);
        std::normal_distribution<double> z(0.0, 1.5);
        std::vector<double> cum(NUM_PARTICLES);
        double sum = 0;
        for (uint32_t i = 0; i < NUM_PARTICLES; ++i) {
            const double v = z(gen);
            sum += std::exp(-0.5 * v * v);
            cum[i] = sum;
        }
        std::uniform_real_distribution<double> draw(0.0, sum);
        for (uint32_t i = 0; i < NUM_PARTICLES; ++i) {
            const uint32_t from =
                static_cast<uint32_t>(std::lower_bound(cum.begin(), cum.end(), draw(gen)) - cum.begin());
            copy[i] = particles[std::min(from, NUM_PARTICLES - 1)];
        }
        particles.swap(copy);
        for (uint32_t i = 0; i < NUM_PARTICLES; ++i) {
            particles[i].state.pCur += Point3(step(gen), step(gen), 0);
            particles[i].weight = (cum[i] - (i > 0 ? cum[i - 1] : 0)) / sum;
        }
        return particles;
    }

private:
    std::mt19937 gen{1234};
    Particles particles;
    Particles copy;
};

double historyBytes(const Smoother& s) {
    return static_cast<double>(s.getHeldUpdates()) * NUM_PARTICLES * (sizeof(Point3) + sizeof(uint32_t));
}

void BM_RecordAndSettleFixedLag(benchmark::State& state) {
    Smoother smoother({Method::Smoothing::FixedLag, static_cast<uint32_t>(state.range(0))});
    Churn churn;
    for (int u = 0; u <= state.range(0); ++u) smoother.record(churn.next());
    for (auto _ : state) {
        state.PauseTiming();
        Particles& p = churn.next();
        state.ResumeTiming();
        smoother.record(p);
        benchmark::DoNotOptimize(smoother.takeSettled());
    }
    state.counters["history_bytes"] = historyBytes(smoother);
}
BENCHMARK(BM_RecordAndSettleFixedLag)->Arg(0)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_ForwardBackwardPassOverAWalk(benchmark::State& state) {
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Smoother smoother({Method::Smoothing::ForwardBackward, 0});
        Churn churn;
        for (int u = 0; u < WALK_UPDATES; ++u) smoother.record(churn.next());
        bytes = historyBytes(smoother);
        state.ResumeTiming();
        benchmark::DoNotOptimize(smoother.finish());
    }
    state.counters["history_bytes"] = bytes;
}
BENCHMARK(BM_ForwardBackwardPassOverAWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
