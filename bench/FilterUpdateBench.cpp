// Cost of the two per-particle components of one filter update for the
// evaluation's 7500 particles: the combined observation evaluation (WiFi,
// barometer and beacon likelihoods of every particle) and the motion
// transition (one control-driven grid walk of 1.42 m per particle).
//
// The grid is a generated four-storey building of 60 m × 20 m storeys at the
// evaluation's storey heights: rooms of 4 m × 8 m off a 2 m corridor, doors of
// 1 m, two stair chains per storey pair, and the importance annotation of the
// evaluation, about 110 000 nodes in all.

#include "app/MyGridNode.h"
#include "app/particles/MyEvaluation.h"
#include "app/particles/MyInitializer.h"
#include "app/particles/MyTransition.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/factory/GridImportance.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int NUM_PARTICLES = 7500;
constexpr int STOREY_Z_cm[] = {0, 380, 720, 1060};
constexpr int WIDTH_cm = 6000;
constexpr int DEPTH_cm = 2000;
constexpr int CORRIDOR_END_cm = 200;
constexpr int ROOM_WIDTH_cm = 400;
constexpr int ROOM_DEPTH_cm = 800;

// Walls: between rooms every 4 m, between corridor and rooms, and between the
// two room rows; every room has a 1 m door onto the corridor or to its neighbour.
bool walkable(const int x, const int y) {
    if (y < CORRIDOR_END_cm) return true;
    if (y == CORRIDOR_END_cm) return (x % ROOM_WIDTH_cm) >= 100 && (x % ROOM_WIDTH_cm) < 200;
    if (y == CORRIDOR_END_cm + ROOM_DEPTH_cm) return (x % ROOM_WIDTH_cm) >= 200 && (x % ROOM_WIDTH_cm) < 300;
    if (x % ROOM_WIDTH_cm == 0 && x > 0) return false;
    return true;
}

void addStorey(Grid<MyGridNode>& grid, const int z) {
    for (int x = 0; x < WIDTH_cm; x += 20) {
        for (int y = 0; y < DEPTH_cm; y += 20) {
            if (walkable(x, y))
                grid.add(MyGridNode(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
        }
    }
    for (int x = 0; x < WIDTH_cm; x += 20) {
        for (int y = 0; y < DEPTH_cm; y += 20) {
            MyGridNode* n = grid.getNodePtrFor(GridPoint(x, y, z));
            if (n == nullptr) continue;
            const int idx = n->getIdx();
            // each link once: to the right, up, and both upper diagonals
            const int dx[] = {20, 0, 20, -20};
            const int dy[] = {0, 20, 20, 20};
            for (int k = 0; k < 4; ++k) {
                const MyGridNode* o = grid.getNodePtrFor(GridPoint(x + dx[k], y + dy[k], z));
                if (o != nullptr) grid.connectBiDir(idx, o->getIdx());
            }
        }
    }
}

// A chain of 20 cm steps along the corridor, rising 20 cm per step from
// (x0, y, z0) to (x0 + z1 - z0, y, z1).
void addStairChain(Grid<MyGridNode>& grid, const int x0, const int y, const int z0, const int z1) {
    int prev = grid.getNodeFor(GridPoint(x0, y, z0)).getIdx();
    for (int dz = 20; dz < z1 - z0; dz += 20) {
        const int idx = grid.add(
            MyGridNode(static_cast<float>(x0 + dz), static_cast<float>(y), static_cast<float>(z0 + dz)));
        grid.connectBiDir(prev, idx);
        prev = idx;
    }
    grid.connectBiDir(prev, grid.getNodeFor(GridPoint(x0 + z1 - z0, y, z1)).getIdx());
}

Grid<MyGridNode>& buildingGrid() {
    static Grid<MyGridNode> grid = [] {
        Grid<MyGridNode> g(20);
        for (const int z : STOREY_Z_cm) addStorey(g, z);
        for (int i = 0; i + 1 < 4; ++i) {
            addStairChain(g, 400, 60, STOREY_Z_cm[i], STOREY_Z_cm[i + 1]);
            addStairChain(g, 5000, 140, STOREY_Z_cm[i], STOREY_Z_cm[i + 1]);
        }
        GridImportance imp;
        for (const int z : STOREY_Z_cm) imp.addImportance(g, static_cast<float>(z));
        return g;
    }();
    return grid;
}

std::vector<Orvel::Particle<MyState>> initialParticles(Grid<MyGridNode>& grid) {
    std::vector<Orvel::Particle<MyState>> particles(NUM_PARTICLES);
    MyInitializer init(grid, 1120, 150, 1050, 90);
    init.initialize(particles);
    return particles;
}

void BM_Evaluation(benchmark::State& state) {
    Grid<MyGridNode>& grid = buildingGrid();
    std::vector<Orvel::Particle<MyState>> particles = initialParticles(grid);
    BarometerEvaluation::barometerSigma = 0.1f;

    // A scan of the surveyed access points of the evaluation's data set, one
    // unknown address among them, beacon sightings of the last 3 s, and a
    // barometer observation.
    const uint64_t now = 1454776000000;
    MyObservation obs;
    const char* macs[] = {"00:04:96:6b:64:99", "00:04:96:6b:70:c9", "00:04:96:6b:82:79", "00:04:96:77:ed:f9",
                          "00:04:96:6c:3a:a9", "00:04:96:6b:bf:f9", "00:04:96:7d:07:79", "00:04:96:69:48:c9",
                          "00:04:96:77:eb:99", "00:04:96:6C:A4:A9", "00:04:96:77:EE:69", "aa:bb:cc:dd:ee:ff"};
    int rssi = -60;
    for (const char* mac : macs) obs.wifi.entries.emplace_back(now - 800, mac, 2437, rssi--);
    obs.beacons.entries.emplace_back(now - 2500, "48:EF:8D:77:66:DF", -80);
    obs.beacons.entries.emplace_back(now - 1200, "49:23:D8:7F:E8:D2", -85);
    obs.beacons.entries.emplace_back(now - 300, "48:EF:8D:77:66:DF", -78);
    obs.latestSensorDataTS = now;
    BarometerObservation baro(-0.2);
    StepObservation steps;
    TurnObservation turns;
    obs.barometer = &baro;
    obs.step = &steps;
    obs.turn = &turns;

    MyEvaluation eval;
    for (auto _ : state) {
        benchmark::DoNotOptimize(eval.evaluation(particles, obs));
    }
}

void BM_Transition(benchmark::State& state) {
    Grid<MyGridNode>& grid = buildingGrid();
    std::vector<Orvel::Particle<MyState>> particles = initialParticles(grid);
    GridWalkSimpleControl<MyGridNode> walker;
    MyTransition transition(grid, walker);
    const MyControl ctrl{1.42f, 0.1f};
    for (auto _ : state) {
        transition.transition(particles, &ctrl);
        benchmark::DoNotOptimize(particles.data());
    }
    state.counters["nodes"] = grid.getNumNodes();
}

} // namespace

BENCHMARK(BM_Evaluation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transition)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
