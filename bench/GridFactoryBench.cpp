// Storey rasters of a generated storey of 80 x 55 m: three bands of rooms
// along two corridors and a cross corridor, with doors and some furniture,
// a few hundred wall lines in all. Compares the raster with its indexed wall
// test against testing every cell against every wall.

#include "app/building/MyGridNode.h"
#include "bench/QuietStdout.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridNodeBBox.h"
#include "positioning/grid/factory/GridFactory.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <random>
#include <streambuf>

namespace {

constexpr float WIDTH_CM = 8000;
constexpr float DEPTH_CM = 5500;

// A wall along x from x1 to x2 at y, with a door of 100 cm in every room of
// width roomWidth_cm.
void wallWithDoors(Floor& f, const float y, const float x1, const float x2, const float roomWidth_cm) {
    for (float x = x1; x < x2; x += roomWidth_cm) {
        const float door = x + roomWidth_cm / 2 - 50;
        f.addObstacle(Line2(x, y, door, y));
        f.addObstacle(Line2(door + 100, y, std::min(x + roomWidth_cm, x2), y));
    }
}

Floor generatedStorey() {
    Floor f(WIDTH_CM, DEPTH_CM);
    f.addObstacle(Line2(0, 0, WIDTH_CM, 0));
    f.addObstacle(Line2(WIDTH_CM, 0, WIDTH_CM, DEPTH_CM));
    f.addObstacle(Line2(WIDTH_CM, DEPTH_CM, 0, DEPTH_CM));
    f.addObstacle(Line2(0, DEPTH_CM, 0, 0));

    // Corridors 200 cm wide at y = 1500 and y = 3800, rooms 500 cm wide.
    const float bands[3][2] = {{0, 1500}, {1700, 3800}, {4000, DEPTH_CM}};
    wallWithDoors(f, 1500, 0, WIDTH_CM, 500);
    wallWithDoors(f, 1700, 0, WIDTH_CM, 500);
    wallWithDoors(f, 3800, 0, WIDTH_CM, 500);
    wallWithDoors(f, 4000, 0, WIDTH_CM, 500);
    for (const auto& band : bands) {
        for (float x = 500; x < WIDTH_CM; x += 500) f.addObstacle(Line2(x + 3, band[0], x + 3, band[1]));
    }

    // A cross corridor cut diagonally through the middle band.
    f.addObstacle(Line2(3900, 1700, 4300, 3800));
    f.addObstacle(Line2(4100, 1700, 4500, 3800));

    // Furniture: short segments in arbitrary directions.
    std::mt19937 rnd(1234);
    std::uniform_real_distribution<float> x(50, WIDTH_CM - 50), y(50, DEPTH_CM - 50), d(-120, 120);
    for (int i = 0; i < 120; ++i) {
        const float x1 = x(rnd), y1 = y(rnd);
        f.addObstacle(Line2(x1, y1, x1 + d(rnd), y1 + d(rnd)));
    }
    return f;
}

void BM_StoreyRaster(benchmark::State& state) {
    const Floor floor = generatedStorey();
    const int storeys = static_cast<int>(state.range(0));
    int nodes = 0;
    {
        QuietStdout quiet;
        for (auto _ : state) {
            Grid<MyGridNode> grid(20);
            GridFactory<MyGridNode> fac(grid);
            for (int s = 0; s < storeys; ++s) fac.addFloor(floor, 380.0f * s);
            nodes = grid.getNumNodes();
            benchmark::DoNotOptimize(grid[nodes - 1]._numNeighbors);
        }
    }
    state.counters["walls"] = static_cast<double>(floor.getObstacles().size());
    state.counters["nodes"] = nodes;
    state.counters["MB"] = nodes * static_cast<double>(sizeof(MyGridNode)) / 1024 / 1024;
}
BENCHMARK(BM_StoreyRaster)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The raster's wall test done the plain way, every cell against every wall,
// without adding or linking nodes.
void BM_PlainWallScan(benchmark::State& state) {
    const Floor floor = generatedStorey();
    Grid<MyGridNode> grid(20);
    const GridFactory<MyGridNode> fac(grid);
    int walkable = 0;
    for (auto _ : state) {
        walkable = 0;
        for (int x = 0; x < floor.getWidth_cm(); x += 20)
            for (int y = 0; y < floor.getDepth_cm(); y += 20)
                walkable += !fac.intersects(GridNodeBBox(GridPoint(x, y, 0), 20), floor);
        benchmark::DoNotOptimize(walkable);
    }
    state.counters["walls"] = static_cast<double>(floor.getObstacles().size());
    state.counters["nodes"] = walkable;
}
BENCHMARK(BM_PlainWallScan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
