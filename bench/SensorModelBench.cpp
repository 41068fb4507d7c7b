// Cost of the WiFi and beacon scores, which run once per particle at every
// filter update: 7500 positions per iteration, reported per call. The
// "LookupPerCall" variants look every address up in the survey on every call,
// as a straight reading of the formula would, for comparison.
//
// The wall-aware WiFi model on the bundled building's grid: BM_WallCount is
// one count between an access point and a random node (buckets along the
// line), BM_WallCountEveryWall the same count trying every wall of the
// storeys. BM_WiFiWalls* score 7500 particles spread over the whole grid, as
// right after placement, against a scan of a dozen access points: "Cold"
// with an empty table (every pair counted, the worst update of a replay),
// "Warm" with every pair in the table (the common update), each per update.

#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/radio/Settings.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/radio/WallCounter.h"
#include "app/radio/WiFiEvaluation.h"
#include "bench/BenchSite.h"
#include "bench/QuietStdout.h"
#include "positioning/grid/Grid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int NUM_PARTICLES = 7500;

std::vector<MyState> positions() {
    std::mt19937 gen(1234);
    std::uniform_real_distribution<float> x(0, 7000), y(0, 5000);
    std::uniform_int_distribution<int> storey(0, 3);
    const float heights[] = {0, 380, 720, 1060};
    std::vector<MyState> res(NUM_PARTICLES);
    for (MyState& s : res) s.pCur = Point3(x(gen), y(gen), heights[storey(gen)]);
    return res;
}

// A scan as the phone records it: a dozen surveyed access points and a few foreign ones.
WiFiObservation scan() {
    const char* macs[] = {"00:04:96:6b:64:99", "00:04:96:6b:70:c9", "00:04:96:6b:82:79", "00:04:96:77:ed:f9",
                          "00:04:96:6c:3a:a9", "00:04:96:6b:bf:f9", "00:04:96:77:ec:a9", "00:04:96:6c:cf:19",
                          "00:04:96:7d:07:79", "00:04:96:69:48:c9", "00:04:96:6C:6E:F9", "00:04:96:77:EE:69",
                          "11:22:33:44:55:66", "22:33:44:55:66:77", "33:44:55:66:77:88"};
    WiFiObservation o;
    int rssi = -50;
    for (const char* mac : macs) o.entries.emplace_back(100000, mac, 2437, rssi--);
    return o;
}

// Three beacons seen about ten times a second each over the last 3 s.
MyObservation beaconWindow() {
    const char* macs[] = {"48:EF:8D:77:66:DF", "6F:5F:39:0C:51:E4", "49:23:D8:7F:E8:D2"};
    MyObservation o;
    for (uint64_t ts = 97000; ts <= 100000; ts += 100)
        for (const char* mac : macs) o.beacons.entries.emplace_back(ts, mac, -85);
    o.latestSensorDataTS = 100000;
    return o;
}

void perCall(benchmark::State& state) {
    state.counters["per_call"] = benchmark::Counter(
        NUM_PARTICLES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void scoreAll(const WiFiEvaluation& eval, const std::vector<MyState>& states, const MyObservation& obs) {
    double sum = 0;
    for (const MyState& s : states) sum += eval.getProbability(s, obs);
    benchmark::DoNotOptimize(sum);
}

// Every iteration an update: the scan taken, then every state scored.
void scoreUpdates(benchmark::State& state, WiFiEvaluation& eval, const std::vector<MyState>& states) {
    MyObservation obs;
    obs.latestSensorDataTS = 101500;
    for (auto _ : state) {
        eval.nextObservation(scan());
        scoreAll(eval, states, obs);
    }
}

void BM_WiFiProbability(benchmark::State& state) {
    WiFiEvaluation eval;
    scoreUpdates(state, eval, positions());
    perCall(state);
}
BENCHMARK(BM_WiFiProbability)->Unit(benchmark::kMillisecond);

void BM_WiFiProbabilityLookupPerCall(benchmark::State& state) {
    const std::vector<MyState> states = positions();
    const Settings settings;
    const WiFiObservation o = scan();
    const uint64_t latest = 101500;
    for (auto _ : state) {
        double sum = 0;
        for (const MyState& s : states) {
            double prob = 0.0;
            for (const WiFiObservationEntry& e : o.entries) {
                const PositionedWifiAP* ap = settings.getAP(MACAddress(e.mac));
                if (ap == nullptr) continue;
                const float d_m = s.pCur.getDistance(*ap) / 100;
                const float floorDiff = static_cast<float>(
                    std::abs(Helper::getFloorNrFloat(ap->z) - Helper::getFloorNrFloat(s.pCur.z)));
                const double mdl = WiFiEvaluation::distanceToRssi(ap->tx, d_m, ap->pl) - (8.0f * floorDiff);
                const double sigma = 8.0 + 3.5 * ((latest - e.ts) / 1000.0);
                prob += std::log(Orvel::NormalDistribution::getProbability(mdl, sigma, e.rssi));
            }
            sum += std::pow(std::exp(prob), 0.1);
        }
        benchmark::DoNotOptimize(sum);
    }
    perCall(state);
}
BENCHMARK(BM_WiFiProbabilityLookupPerCall)->Unit(benchmark::kMillisecond);

void BM_BeaconProbability(benchmark::State& state) {
    const std::vector<MyState> states = positions();
    const BeaconEvaluation eval;
    MyObservation obs = beaconWindow();
    for (auto _ : state) {
        // the window changes between updates: one new sighting, the oldest gone
        obs.beacons.entries.emplace_back(obs.latestSensorDataTS, obs.beacons.entries.front().mac, -80);
        obs.beacons.entries.erase(obs.beacons.entries.begin());
        double sum = 0;
        for (const MyState& s : states) sum += eval.getProbability(s, obs);
        benchmark::DoNotOptimize(sum);
    }
    perCall(state);
}
BENCHMARK(BM_BeaconProbability)->Unit(benchmark::kMillisecond);

// Against a window prepared once per update, as the combined evaluation scores.
void BM_BeaconProbabilityPrepared(benchmark::State& state) {
    const std::vector<MyState> states = positions();
    const BeaconEvaluation eval;
    MyObservation obs = beaconWindow();
    for (auto _ : state) {
        obs.beacons.entries.emplace_back(obs.latestSensorDataTS, obs.beacons.entries.front().mac, -80);
        obs.beacons.entries.erase(obs.beacons.entries.begin());
        const BeaconEvaluation::Window window = eval.prepare(obs);
        double sum = 0;
        for (const MyState& s : states) sum += eval.getProbability(s, window);
        benchmark::DoNotOptimize(sum);
    }
    perCall(state);
}
BENCHMARK(BM_BeaconProbabilityPrepared)->Unit(benchmark::kMillisecond);

void BM_BeaconProbabilityLookupPerCall(benchmark::State& state) {
    const std::vector<MyState> states = positions();
    const Settings settings;
    const MyObservation obs = beaconWindow();
    for (auto _ : state) {
        double sum = 0;
        for (const MyState& s : states) {
            double prob = 1.0;
            for (const BeaconObservationEntry& e : obs.beacons.entries) {
                const PositionedBeacon* b = settings.getBeacon(MACAddress(e.mac));
                if (b == nullptr) continue;
                const double d_m = s.pCur.getDistance(*b) / 100.0;
                const float floorDist = static_cast<float>(
                    std::abs(Helper::getFloorNrFloat(b->z) - Helper::getFloorNrFloat(s.pCur.z)));
                const double mdl = BeaconEvaluation::distanceToRssi(b->tx, d_m, b->pl) - floorDist * 8.0;
                const double sigma = 8.0 + 3.0 * ((obs.latestSensorDataTS - e.ts) / 1000.0);
                prob += std::log(Orvel::NormalDistribution::getProbability(mdl, sigma, e.rssi));
            }
            sum += 0.15 * std::exp(0.15 * prob);
        }
        benchmark::DoNotOptimize(sum);
    }
    perCall(state);
}
BENCHMARK(BM_BeaconProbabilityLookupPerCall)->Unit(benchmark::kMillisecond);

struct Building {
    Helper::VordaFloors floors =
        Helper::getFloors(std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/plan.svg");
    Grid<MyGridNode> grid{MiscSettings::gridSize_cm};

    Building() {
        const QuietStdout quiet;
        Helper::buildTheGrid(grid, floors);
    }
};

const Building& bundled() {
    static const Building b;
    return b;
}

// 7500 particles on nodes drawn uniformly from the whole grid.
std::vector<MyState> spreadOverTheGrid() {
    const Grid<MyGridNode>& grid = bundled().grid;
    std::mt19937 gen(99);
    std::uniform_int_distribution<int> idx(0, grid.getNumNodes() - 1);
    std::vector<MyState> res(NUM_PARTICLES);
    for (MyState& s : res) {
        const MyGridNode& n = grid[idx(gen)];
        s.pCur = static_cast<Point3>(n);
        s.walkState.node = &n;
    }
    return res;
}

WallCounter bundledWalls() {
    const Building& b = bundled();
    return WallCounter::forBuilding(b.floors, settings.table(), b.grid.getNumNodes());
}

// One uncached count per iteration, the access points and nodes in turn.
void countInTurn(benchmark::State& state, const WallCounter& walls) {
    const std::vector<MyState> states = spreadOverTheGrid();
    std::vector<const PositionedWifiAP*> aps;
    for (const auto& [mac, ap] : settings.table().aps) aps.push_back(ap.get());
    size_t i = 0;
    for (auto _ : state) {
        const MyState& s = states[i % states.size()];
        benchmark::DoNotOptimize(walls.count(*aps[i % aps.size()], s.pCur));
        ++i;
    }
}

void BM_WallCount(benchmark::State& state) {
    countInTurn(state, bundledWalls());
    state.counters["nodes"] = bundled().grid.getNumNodes();
}
BENCHMARK(BM_WallCount)->Unit(benchmark::kMicrosecond);

void BM_WallCountEveryWall(benchmark::State& state) {
    const Building& b = bundled();
    const Floor* storeys[] = {&b.floors.f0(), &b.floors.f1(), &b.floors.f2(), &b.floors.f3()};
    std::vector<WallIndex> single;
    // one bucket holding every wall of its storey
    for (const Floor* f : storeys) single.emplace_back(f->getObstacles(), 1e6f);
    countInTurn(state, WallCounter(WallCrossings(std::move(single)), {}, 0));
}
BENCHMARK(BM_WallCountEveryWall)->Unit(benchmark::kMicrosecond);

void BM_WiFiWallsCold(benchmark::State& state) {
    const std::vector<MyState> states = spreadOverTheGrid();
    MyObservation obs;
    obs.latestSensorDataTS = 101500;
    size_t counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<WallCounter> walls(bundledWalls());
        WiFiEvaluation eval;
        eval.model.walls = &*walls;
        eval.nextObservation(scan());
        state.ResumeTiming();
        scoreAll(eval, states, obs);
        state.PauseTiming();
        counted = walls->getNumCounted();
        walls.reset();
        state.ResumeTiming();
    }
    state.counters["pairs_counted"] = static_cast<double>(counted);
}
BENCHMARK(BM_WiFiWallsCold)->Unit(benchmark::kMillisecond);

void BM_WiFiWallsWarm(benchmark::State& state) {
    const std::vector<MyState> states = spreadOverTheGrid();
    const WallCounter walls = bundledWalls();
    WiFiEvaluation eval;
    eval.model.walls = &walls;
    MyObservation obs;
    obs.latestSensorDataTS = 101500;
    eval.nextObservation(scan());
    scoreAll(eval, states, obs);
    scoreUpdates(state, eval, states);
}
BENCHMARK(BM_WiFiWallsWarm)->Unit(benchmark::kMillisecond);

// The defined model on the same particles, for comparison with the two above.
void BM_WiFiDefinedOnTheGrid(benchmark::State& state) {
    WiFiEvaluation eval;
    scoreUpdates(state, eval, spreadOverTheGrid());
}
BENCHMARK(BM_WiFiDefinedOnTheGrid)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
