// Cost of one filter update for the evaluation's 7500 particles.
//
// BM_Evaluation and BM_Transition time the two per-particle components alone:
// the combined observation evaluation (WiFi, barometer and beacon likelihoods
// of every particle) and the motion transition (one control-driven grid walk
// of 1.42 m per particle). Their grid is a generated four-storey building of
// 60 m × 20 m storeys at the evaluation's storey heights: rooms of 4 m × 8 m
// off a 2 m corridor, doors of 1 m, two stair chains per storey pair, and the
// importance annotation of the evaluation, about 110 000 nodes in all.
//
// BM_Update_Bundled times a whole ParticleFilter::update (transition,
// evaluation, normalisation, estimate, resampling) set up as the evaluation
// sets it up, on the grid of the bundled building, with the observations of a
// walker who follows the building's links: a scan of a dozen access points
// every second, about 93 beacon sightings in the 3 s window and the barometer.
// Ten updates run first, so the particles have gathered as in a replay; the
// counters split the time of an update into its components.

#include "app/radio/PathLoss.h"
#include "Orvel/math/filter/particles/ParticleFilter.h"
#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyInitializer.h"
#include "app/filter/MyTransition.h"
#include "app/radio/Settings.h"
#include "bench/BenchSite.h"
#include "bench/QuietStdout.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/factory/GridImportance.h"
#include "positioning/grid/walk/GridWalkHelper.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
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

Grid<MyGridNode>& bundledGrid() {
    static Grid<MyGridNode> grid = [] {
        Grid<MyGridNode> g(MiscSettings::gridSize_cm);
        const QuietStdout quiet;
        Helper::buildTheGrid(
            g, Helper::getFloors(std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/plan.svg"));
        return g;
    }();
    return grid;
}

using Clock = std::chrono::steady_clock;
using Particles = std::vector<Orvel::Particle<MyState>>;

// Wrappers that add up the time spent in the component they hold.
class TimedTransition : public Orvel::ParticleFilterTransition<MyState, MyControl> {
public:
    TimedTransition(Grid<MyGridNode>& grid, GridWalk<MyGridNode>& walker, Clock::duration& spent)
        : inner(grid, walker), spent(spent) {}
    void transition(Particles& particles, const MyControl* control) override {
        const Clock::time_point t = Clock::now();
        inner.transition(particles, control);
        spent += Clock::now() - t;
    }

private:
    MyTransition inner;
    Clock::duration& spent;
};

class TimedEvaluation : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    explicit TimedEvaluation(Clock::duration& spent) : spent(spent) {
        inner.setUsage(true, true, true, true, true);
    }
    double evaluation(Particles& particles, const MyObservation& obs) override {
        const Clock::time_point t = Clock::now();
        const double sum = inner.evaluation(particles, obs);
        spent += Clock::now() - t;
        return sum;
    }

private:
    MyEvaluation inner;
    Clock::duration& spent;
};

class TimedResampling : public Orvel::ParticleFilterResampling<MyState> {
public:
    explicit TimedResampling(Clock::duration& spent) : spent(spent) {}
    void resample(Particles& particles) override {
        const Clock::time_point t = Clock::now();
        inner.resample(particles);
        spent += Clock::now() - t;
    }

private:
    Orvel::ParticleFilterResamplingSimple<MyState> inner;
    Clock::duration& spent;
};

// A walker who keeps to the grid's links, 1.42 m per update, turning a little
// now and then, and what the phone observes of the radio transmitters and the
// air pressure along the way: the path-loss models of the evaluation with a
// deterministic noise.
class SimulatedWalk {
public:
    explicit SimulatedWalk(Grid<MyGridNode>& grid)
        : grid(grid), pos(&grid[grid.getNumNodes() / 3]), heading(1.0f) {
        obs.step = &steps;
        obs.turn = &turns;
        obs.barometer = &baro;
        z0_cm = pos->z_cm;
        addSightings(now - 3000);
    }

    const MyObservation& next(const int update) {
        walk(1.42f);
        now += 500;
        obs.latestSensorDataTS = now;
        // a scan every second; the update between keeps the last one
        obs.wifi = WiFiObservation();
        if (update % 2 == 0) {
            for (const char* mac : AP_MACS) {
                const PositionedWifiAP* ap = settings.getAP(MACAddress(mac));
                const float d_m = Point3(*pos).getDistance(*ap) / 100;
                const int floors =
                    std::abs(Helper::getFloorNrFloat(ap->z) - Helper::getFloorNrFloat(pos->z_cm));
                const double rssi = PathLoss::distanceToRssi(ap->tx, d_m, ap->pl) - 8.0 * floors + noise(gen);
                obs.wifi.entries.emplace_back(now - 200, mac, 2437, static_cast<int>(std::lround(rssi)));
            }
            obs.wifi.entries.emplace_back(now - 200, "12:34:56:78:9a:bc", 2412, -71);
        }
        addSightings(now - 500);
        obs.beacons.removeOld(now);
        baro.hpa = (z0_cm - pos->z_cm) / 100.0 * 0.105 + 0.01 * noise(gen);
        return obs;
    }

private:
    static constexpr const char* AP_MACS[] = {"00:04:96:6b:64:99", "00:04:96:6b:70:c9", "00:04:96:6b:82:79",
                                              "00:04:96:77:ed:f9", "00:04:96:6c:3a:a9", "00:04:96:6b:bf:f9",
                                              "00:04:96:77:ec:a9", "00:04:96:6c:cf:19", "00:04:96:7d:07:79",
                                              "00:04:96:69:48:c9", "00:04:96:6C:A4:A9", "00:04:96:77:EE:69"};
    static constexpr const char* BEACON_MACS[] = {"48:EF:8D:77:66:DF", "6F:5F:39:0C:51:E4",
                                                  "49:23:D8:7F:E8:D2"};

    // Greedy hops along the heading; where no link leads on within 60 degrees
    // of it the walker turns away.
    void walk(const float distance_m) {
        if (++turnCountdown % 5 == 0) heading += 0.6f;
        float walked_m = 0;
        while (walked_m < distance_m) {
            const MyGridNode& n = GridWalkHelper::getBestNeighbor(grid, *pos, heading);
            if (GridWalkHelper::getHeading(*pos, n).getDiffHalfRAD(heading) > Angle::degToRad(60)) {
                heading += 1.3f;
                continue;
            }
            walked_m += n.getDistanceInMeter(*pos);
            pos = &n;
        }
    }

    // Each beacon about ten times a second from `from` up to now.
    void addSightings(const uint64_t from) {
        for (uint64_t ts = from + 33; ts <= now; ts += 33) {
            const char* mac = BEACON_MACS[ts / 33 % 3];
            const PositionedBeacon* b = settings.getBeacon(MACAddress(mac));
            const double d_m = Point3(*pos).getDistance(*b) / 100.0;
            const int floors = std::abs(Helper::getFloorNrFloat(b->z) - Helper::getFloorNrFloat(pos->z_cm));
            const double rssi = PathLoss::distanceToRssi(b->tx, d_m, b->pl) - 8.0 * floors + noise(gen);
            obs.beacons.entries.emplace_back(ts, mac, static_cast<int>(std::lround(rssi)));
        }
    }

    Grid<MyGridNode>& grid;
    const MyGridNode* pos;
    Heading heading;
    float z0_cm;
    int turnCountdown = 0;
    uint64_t now = 1454776000000;
    Settings settings;
    std::mt19937 gen{42};
    std::normal_distribution<double> noise{0.0, 4.0};
    MyObservation obs;
    StepObservation steps;
    TurnObservation turns;
    BarometerObservation baro{0.0};
};

void BM_Update_Bundled(benchmark::State& state) {
    Grid<MyGridNode>& grid = bundledGrid();
    Clock::duration transition{}, evaluation{}, resampling{};

    using Filter = Orvel::ParticleFilter<MyState, MyControl, MyObservation>;
    Filter pf(NUM_PARTICLES, std::make_unique<MyInitializer>(grid));
    GridWalkSimpleControl<MyGridNode> walker;
    pf.setTransition(std::make_unique<TimedTransition>(grid, walker, transition));
    pf.setEvaluation(std::make_unique<TimedEvaluation>(evaluation));
    pf.setResampling(std::make_unique<TimedResampling>(resampling));
    pf.setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>());
    pf.setNEffThreshold(1.0);

    SimulatedWalk walk(grid);
    const MyControl ctrl{1.42f, 0.05f};
    int update = 0;
    for (; update < 10; ++update) pf.update(&ctrl, walk.next(update));
    transition = evaluation = resampling = Clock::duration{};

    size_t beacons = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const MyObservation& obs = walk.next(update++);
        beacons += obs.beacons.entries.size();
        state.ResumeTiming();
        benchmark::DoNotOptimize(pf.update(&ctrl, obs));
    }

    const double n = static_cast<double>(state.iterations());
    const auto ms = [n](const Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / n;
    };
    state.counters["transition_ms"] = ms(transition);
    state.counters["evaluation_ms"] = ms(evaluation);
    state.counters["resample_ms"] = ms(resampling);
    state.counters["sightings"] = static_cast<double>(beacons) / n;
    state.counters["nodes"] = grid.getNumNodes();
}

} // namespace

BENCHMARK(BM_Evaluation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update_Bundled)->Unit(benchmark::kMillisecond)->Iterations(40);

BENCHMARK_MAIN();
