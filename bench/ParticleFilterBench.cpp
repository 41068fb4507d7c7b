// Cost of the filter's per-update bookkeeping for the evaluation's 7500
// particles: normalisation (with the effective sample size) and multinomial
// resampling, on a state of about the size of the application's; and the
// three resampling schemes side by side at 7500 and 100000 particles.

#include "Orvel/math/filter/particles/ParticleFilter.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingStratified.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSystematic.h"
#include "bench/BenchSite.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace {

constexpr uint32_t NUM_PARTICLES = 7500;

// Two positions, a node pointer, a heading and a pressure value.
struct BenchState {
    float pCur[3] = {0, 0, 0};
    float pOld[3] = {0, 0, 0};
    const void* node = nullptr;
    float heading = 0;
    double hPa = 0;
};

struct BenchControl {};

struct BenchObservation {
    std::vector<double> weights;
};

using Particles = std::vector<Orvel::Particle<BenchState>>;

// Likelihood-like weights: a few particles carry most of the mass.
std::vector<double> makeWeights(const std::size_t count = NUM_PARTICLES) {
    std::mt19937 gen(1234);
    std::normal_distribution<double> dist(0.0, 1.5);
    std::vector<double> weights(count);
    for (double& w : weights) {
        const double z = dist(gen);
        w = std::exp(-0.5 * z * z);
    }
    return weights;
}

class BenchInitializer : public Orvel::ParticleFilterInitializer<BenchState> {
public:
    void initialize(Particles& particles) override {
        for (std::size_t i = 0; i < particles.size(); ++i) particles[i].state.pCur[0] = static_cast<float>(i);
    }
};

class BenchTransition : public Orvel::ParticleFilterTransition<BenchState, BenchControl> {
public:
    void transition(Particles&, const BenchControl*) override {}
};

class BenchEvaluation : public Orvel::ParticleFilterEvaluation<BenchState, BenchObservation> {
public:
    double evaluation(Particles& particles, const BenchObservation& observation) override {
        double sum = 0;
        for (std::size_t i = 0; i < particles.size(); ++i) {
            particles[i].weight = observation.weights[i];
            sum += observation.weights[i];
        }
        return sum;
    }
};

class BenchEstimation : public Orvel::ParticleFilterEstimation<BenchState> {
public:
    BenchState estimate(Particles& particles) override { return particles.front().state; }
};

// One update whose transition and estimate do nothing: normalisation and a
// resampling (forced by the threshold) plus writing the 7500 weights.
void BM_UpdateNormalizeAndResample(benchmark::State& state) {
    Orvel::ParticleFilter<BenchState, BenchControl, BenchObservation> filter(
        NUM_PARTICLES, std::make_unique<BenchInitializer>());
    filter.setTransition(std::make_unique<BenchTransition>());
    filter.setEvaluation(std::make_unique<BenchEvaluation>());
    filter.setEstimation(std::make_unique<BenchEstimation>());
    filter.setResampling(std::make_unique<Orvel::ParticleFilterResamplingSimple<BenchState>>());
    filter.setNEffThreshold(2.0);
    const BenchObservation observation{makeWeights()};
    const BenchControl control;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.update(&control, observation));
    }
    state.SetItemsProcessed(state.iterations() * NUM_PARTICLES);
}
BENCHMARK(BM_UpdateNormalizeAndResample)->Unit(benchmark::kMicrosecond);

// The resampling alone; restoring the weights before each call is included.
void BM_Resample(benchmark::State& state) {
    const std::vector<double> weights = makeWeights();
    Particles particles(NUM_PARTICLES);
    Orvel::ParticleFilterResamplingSimple<BenchState> resampler;
    for (auto _ : state) {
        for (std::size_t i = 0; i < NUM_PARTICLES; ++i) particles[i].weight = weights[i];
        resampler.resample(particles);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(state.iterations() * NUM_PARTICLES);
}
BENCHMARK(BM_Resample)->Unit(benchmark::kMicrosecond);

// One scheme at state.range(0) particles; restoring the weights before each call is included.
template <typename Resampler>
void BM_ResampleScheme(benchmark::State& state) {
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    const std::vector<double> weights = makeWeights(count);
    Particles particles(count);
    // The multinomial scheme seeds itself; the others take a seed.
    Resampler resampler = [] {
        if constexpr (std::is_default_constructible_v<Resampler>) {
            return Resampler();
        } else {
            return Resampler(1234);
        }
    }();
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) particles[i].weight = weights[i];
        resampler.resample(particles);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_ResampleScheme<Orvel::ParticleFilterResamplingSimple<BenchState>>)
    ->Arg(7500)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResampleScheme<Orvel::ParticleFilterResamplingSystematic<BenchState>>)
    ->Arg(7500)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResampleScheme<Orvel::ParticleFilterResamplingStratified<BenchState>>)
    ->Arg(7500)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// The normalisation alone, by 1 so that the weights stay as they are.
void BM_Normalize(benchmark::State& state) {
    Orvel::ParticleFilter<BenchState, BenchControl, BenchObservation> filter(
        NUM_PARTICLES, std::make_unique<BenchInitializer>());
    filter.setTransition(std::make_unique<BenchTransition>());
    filter.setEvaluation(std::make_unique<BenchEvaluation>());
    filter.setEstimation(std::make_unique<BenchEstimation>());
    filter.setResampling(std::make_unique<Orvel::ParticleFilterResamplingSimple<BenchState>>());
    // One update without resampling leaves the normalised weights in place.
    filter.setNEffThreshold(0.0);
    const BenchControl control;
    filter.update(&control, BenchObservation{makeWeights()});
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.normalize(1.0));
    }
    state.SetItemsProcessed(state.iterations() * NUM_PARTICLES);
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
