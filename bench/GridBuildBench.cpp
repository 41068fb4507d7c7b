// Cost of building the evaluation's grid for a realistic building (four
// storeys of 80 m by 55 m with corridors, rooms and doors, and the three
// stairwells of the grid assembly), phase by phase: storeys, stairs and
// landings, trimming, importance; and the whole assembly in one call.
// Counters: nodes in the grid after the phase and the MB of its node vector.

#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "bench/BenchBuilding.h"
#include "bench/BenchSite.h"
#include "bench/QuietStdout.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

namespace {

using TheGrid = Grid<MyGridNode>;

const Helper::VordaFloors& building() {
    static const Helper::VordaFloors floors = BenchBuilding::floors();
    return floors;
}

// The phases of Helper::buildTheGrid, in its order.
void addStoreys(TheGrid& grid) {
    const Helper::VordaFloors& f = building();
    GridFactory<MyGridNode> fac(grid);
    fac.addFloor(f.f0(), f.h0().cm());
    fac.addFloor(f.f1(), f.h1().cm());
    fac.addFloor(f.f2(), f.h2().cm());
    fac.addFloor(f.f3(), f.h3().cm());
}

void addStairs(TheGrid& grid) {
    const Helper::VordaFloors& f = building();
    GridFactory<MyGridNode> fac(grid);
    const float h[] = {f.h0().cm(), f.h1().cm(), f.h2().cm(), f.h3().cm()};
    fac.addStairs(f.s01(), h[0], h[1]);
    fac.addStairs(f.s12(), h[1], h[2]);
    fac.addStairs(f.s23(), h[2], h[3]);
    for (const SiteStairwell& w : Site::current().stairwells) {
        const PlatformStair ps = w.platformStair("of the bundled site");
        for (int i = w.lowest; i < w.highest; ++i) fac.buildPlatformStair(ps, h[i], h[i + 1]);
    }
}

void trim(TheGrid& grid) {
    GridFactory<MyGridNode>(grid).removeIsolated(grid.getNodeFor(
        GridPoint(Site::current().startX_cm, Site::current().startY_cm, building().h0().cm())));
}

void addImportance(TheGrid& grid) {
    const Helper::VordaFloors& f = building();
    GridImportance imp;
    for (const float z : {f.h0().cm(), f.h1().cm(), f.h2().cm(), f.h3().cm()}) imp.addImportance(grid, z);
}

void report(benchmark::State& state, const TheGrid& grid) {
    state.counters["nodes"] = grid.getNumNodes();
    state.counters["MB"] = grid.getNumNodes() * sizeof(MyGridNode) / 1024.0 / 1024.0;
}

// Runs the phases before `upTo` untimed, then times `phase`.
template <typename Phase>
void timePhase(benchmark::State& state, const int upTo, Phase phase) {
    void (*const steps[])(TheGrid&) = {addStoreys, addStairs, trim};
    QuietStdout quiet;
    std::unique_ptr<TheGrid> grid;
    for (auto _ : state) {
        state.PauseTiming();
        grid = std::make_unique<TheGrid>(20);
        for (int i = 0; i < upTo; ++i) steps[i](*grid);
        state.ResumeTiming();
        phase(*grid);
        benchmark::ClobberMemory();
    }
    report(state, *grid);
}

void BM_Storeys(benchmark::State& state) {
    timePhase(state, 0, addStoreys);
}
void BM_StairsAndLandings(benchmark::State& state) {
    timePhase(state, 1, addStairs);
}
void BM_Trimming(benchmark::State& state) {
    timePhase(state, 2, trim);
}
void BM_Importance(benchmark::State& state) {
    timePhase(state, 3, addImportance);
}

void BM_WholeBuild(benchmark::State& state) {
    QuietStdout quiet;
    std::unique_ptr<TheGrid> grid;
    for (auto _ : state) {
        grid = std::make_unique<TheGrid>(20);
        Helper::buildTheGrid(*grid, building());
        benchmark::ClobberMemory();
    }
    report(state, *grid);
}

} // namespace

BENCHMARK(BM_Storeys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StairsAndLandings)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Trimming)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Importance)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
