// Cost of one control-driven walk of 1.42 m (two steps of 0.71 m), the
// per-particle work of the evaluation's transition, on the grid of a
// realistic four-storey building. The starts cycle through 7500 particles
// with random headings and small heading changes, spread either over the
// whole grid (every walk starts with cold caches) or over a 6 m square of
// one storey, as a converged filter holds them.

#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "bench/BenchBuilding.h"
#include "bench/BenchSite.h"
#include "bench/QuietStdout.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using TheGrid = Grid<MyGridNode>;
using State = GridWalkState<MyGridNode>;

TheGrid& theGrid() {
    static TheGrid grid = [] {
        TheGrid g(20);
        const QuietStdout quiet;
        Helper::buildTheGrid(g, BenchBuilding::floors());
        return g;
    }();
    return grid;
}

void walkParticles(benchmark::State& state, const std::vector<int>& startNodes) {
    TheGrid& grid = theGrid();
    std::minstd_rand gen(7);
    std::uniform_int_distribution<size_t> pick(0, startNodes.size() - 1);
    std::uniform_real_distribution<float> heading(0, 6.28f);
    std::vector<State> particles;
    for (int i = 0; i < 7500; ++i)
        particles.emplace_back(&grid[startNodes[pick(gen)]], Heading(heading(gen)));

    GridWalkSimpleControl<MyGridNode> walker;
    size_t i = 0;
    for (auto _ : state) {
        State& p = particles[i];
        p = walker.getDestination(grid, p, 1.42f, (i % 7 == 0) ? 0.3f : 0.0f);
        benchmark::DoNotOptimize(p.node);
        i = (i + 1 == particles.size()) ? 0 : i + 1;
    }
    state.counters["nodes"] = grid.getNumNodes();
}

void BM_GetDestination142_WholeGrid(benchmark::State& state) {
    std::vector<int> all(theGrid().getNumNodes());
    for (int i = 0; i < theGrid().getNumNodes(); ++i) all[i] = i;
    walkParticles(state, all);
}

void BM_GetDestination142_Clustered(benchmark::State& state) {
    std::vector<int> near;
    for (const MyGridNode& n : theGrid()) {
        if (n.z_cm == 0 && std::abs(n.x_cm - 2000) <= 300 && std::abs(n.y_cm - 1350) <= 300)
            near.push_back(n.getIdx());
    }
    walkParticles(state, near);
}

} // namespace

BENCHMARK(BM_GetDestination142_WholeGrid)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GetDestination142_Clustered)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
