// The filter of the evaluation on the bundled building, pinned to the last
// bit: every particle's node, heading, position and pressure value after each
// transition, every weight after each evaluation, every estimate and every
// resampled set of a run of updates with varied controls and observations.
// Researchers compare results to the digit, so a change in the walker, the
// sensor models, the resampling or the grid they work on that alters a single
// draw or a single rounding shows here.
//
// The expected hashes were produced by the unchanged code of commit 801af78,
// before the update path was optimised. They pin that behaviour: never
// regenerate them to make a speed-up pass, a mismatch means results changed.
//
// The walker's distributions and Heading::rnd are shared by the process, so
// this executable holds only the one test that draws from them.

#include "Orvel/math/filter/particles/ParticleFilter.h"
#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "app/Settings.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyInitializer.h"
#include "app/filter/MyTransition.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Filter = Orvel::ParticleFilter<MyState, MyControl, MyObservation>;
using Particles = std::vector<Orvel::Particle<MyState>>;

const std::string BUNDLED = std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/plan.svg";

// FNV-1a over the exact bits of the values fed to it.
class BitHash {
public:
    void add(const uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    void add(const int v) { add(static_cast<uint64_t>(static_cast<int64_t>(v))); }
    void add(const float v) { add(static_cast<uint64_t>(std::bit_cast<uint32_t>(v))); }
    void add(const double v) { add(std::bit_cast<uint64_t>(v)); }
    void add(const Point3& p) {
        add(p.x);
        add(p.y);
        add(p.z);
    }
    uint64_t get() const { return h; }

private:
    uint64_t h = 14695981039346656037ull;
};

void addState(BitHash& h, const MyState& s) {
    h.add(s.walkState.node == nullptr ? -1 : s.walkState.node->getIdx());
    h.add(s.walkState.heading.getRAD());
    h.add(s.walkState.headingChange_rad);
    h.add(s.walkState.distanceWalked_m);
    h.add(s.pCur);
    h.add(s.pOld);
    h.add(s.hPa);
}

uint64_t statesHash(const Particles& particles) {
    BitHash h;
    for (const auto& p : particles) addState(h, p.state);
    return h.get();
}

uint64_t weightsHash(const Particles& particles, const double sum) {
    BitHash h;
    for (const auto& p : particles) h.add(p.weight);
    h.add(sum);
    return h.get();
}

// The filter's components, each recording a hash of the particles it leaves.
class RecordingTransition : public Orvel::ParticleFilterTransition<MyState, MyControl> {
public:
    RecordingTransition(Grid<MyGridNode>& grid, GridWalk<MyGridNode>& walker, std::vector<uint64_t>& out)
        : inner(grid, walker), out(out) {}
    void transition(Particles& particles, const MyControl* control) override {
        inner.transition(particles, control);
        out.push_back(statesHash(particles));
    }

private:
    MyTransition inner;
    std::vector<uint64_t>& out;
};

class RecordingEvaluation : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    explicit RecordingEvaluation(std::vector<uint64_t>& out) : out(out) {}
    double evaluation(Particles& particles, const MyObservation& obs) override {
        const double sum = inner.evaluation(particles, obs);
        out.push_back(weightsHash(particles, sum));
        return sum;
    }

private:
    MyEvaluation inner;
    std::vector<uint64_t>& out;
};

class RecordingResampling : public Orvel::ParticleFilterResampling<MyState> {
public:
    explicit RecordingResampling(std::vector<uint64_t>& out) : out(out) {}
    void resample(Particles& particles) override {
        inner.resample(particles);
        BitHash h;
        for (const auto& p : particles) {
            addState(h, p.state);
            h.add(p.weight);
        }
        out.push_back(h.get());
    }

private:
    Orvel::ParticleFilterResamplingSimple<MyState> inner;
    std::vector<uint64_t>& out;
};

// The surveyed access points and two that the survey does not hold.
const char* const AP_MACS[] = {
    "00:04:96:6b:64:99", "00:04:96:6b:70:c9", "00:04:96:6b:82:79", "00:04:96:77:ed:f9", "00:04:96:77:ed:69",
    "00:04:96:6c:3a:a9", "00:04:96:6b:bf:f9", "00:04:96:77:ec:a9", "00:04:96:6b:0c:c9", "00:04:96:6b:db:69",
    "00:04:96:6c:cf:19", "00:04:96:7d:07:79", "00:04:96:69:48:c9", "00:04:96:77:eb:99", "00:04:96:6b:45:59",
    "00:04:96:77:ed:89", "00:04:96:6C:6E:F9", "00:04:96:6C:A5:39", "00:04:96:6C:A4:A9", "00:04:96:77:EE:69",
    "00:04:96:6B:46:09", "00:04:96:6C:5E:39", "12:34:56:78:9a:bc", "de:ad:be:ef:00:01"};
constexpr int NUM_AP_MACS = sizeof(AP_MACS) / sizeof(AP_MACS[0]);

const char* const BEACON_MACS[] = {"48:EF:8D:77:66:DF", "6F:5F:39:0C:51:E4", "49:23:D8:7F:E8:D2"};

// A scan of about a dozen access points, chosen and scaled by the update's number.
WiFiObservation scanFor(const int update, const uint64_t ts) {
    WiFiObservation scan;
    for (int i = 0; i < NUM_AP_MACS; ++i) {
        if ((i * 7 + update * 3) % 5 < 2) continue;
        scan.entries.emplace_back(ts, AP_MACS[i], 2437, -55 - (i * 11 + update * 5) % 38);
    }
    return scan;
}

// Sightings of the three beacons about ten times a second each, none after `to`.
void addSightings(BeaconObservation& window, const uint64_t from, const uint64_t to) {
    for (uint64_t ts = from; ts + 64 <= to; ts += 97) {
        const int b = static_cast<int>(ts / 97 % 3);
        window.entries.emplace_back(ts, BEACON_MACS[b], -72 - static_cast<int>(ts / 13 % 23));
        window.entries.emplace_back(ts + 31, BEACON_MACS[(b + 1) % 3], -80 - static_cast<int>(ts / 7 % 17));
        window.entries.emplace_back(ts + 64, BEACON_MACS[(b + 2) % 3], -78 - static_cast<int>(ts / 11 % 19));
    }
}

class PinnedFilterResults : public ::testing::Test {
protected:
    static inline std::unique_ptr<Grid<MyGridNode>> grid;

    static void SetUpTestSuite() {
        grid = std::make_unique<Grid<MyGridNode>>(MiscSettings::gridSize_cm);
        Helper::buildTheGrid(*grid, Helper::getFloors(BUNDLED));
    }
    static void TearDownTestSuite() { grid.reset(); }
};

} // namespace

TEST_F(PinnedFilterResults, UpdatesOnTheBundledBuildingKeepEveryBit) {
    ASSERT_GT(grid->getNumNodes(), 100000);

    std::vector<uint64_t> hashes;
    Filter pf(MiscSettings::numParticles, std::make_unique<MyInitializer>(*grid, 1120, 150, 1050, 90));
    hashes.push_back(statesHash(pf.getParticles()));

    GridWalkSimpleControl<MyGridNode> walker;
    pf.setTransition(std::make_unique<RecordingTransition>(*grid, walker, hashes));
    pf.setEvaluation(std::make_unique<RecordingEvaluation>(hashes));
    pf.setResampling(std::make_unique<RecordingResampling>(hashes));
    pf.setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>());
    pf.setNEffThreshold(1.0);

    // Straight walks, turns either way, standing still, a half turn and a long stride.
    const MyControl controls[] = {{1.42f, 0.1f},  {0.71f, -0.4f}, {0.0f, 0.0f},   {2.13f, 1.6f},
                                  {1.42f, -3.0f}, {0.71f, 0.0f},  {1.42f, 0.25f}, {2.84f, -0.1f}};
    const double baro_hPa[] = {0.0, 0.02, -0.03, 0.05, -0.12, 0.01, 0.0, -0.04};

    const uint64_t t0 = 1454776000000;
    MyObservation obs;
    StepObservation steps;
    TurnObservation turns;
    obs.step = &steps;
    obs.turn = &turns;
    addSightings(obs.beacons, t0 - 3000, t0);
    // A sighting of a beacon outside the survey, which the model skips.
    obs.beacons.entries.emplace_back(t0 - 1500, "01:02:03:04:05:06", -70);
    std::unique_ptr<BarometerObservation> baro;

    for (int u = 0; u < 8; ++u) {
        const uint64_t now = t0 + 500 * static_cast<uint64_t>(u);
        obs.latestSensorDataTS = now;
        // Update 3 brings no scan (the last one is scored again, older), update 5
        // only unknown access points (every state scores 1), the others a fresh scan.
        if (u == 3) {
            obs.wifi = WiFiObservation();
        } else if (u == 5) {
            obs.wifi = WiFiObservation();
            obs.wifi.entries.emplace_back(now - 100, AP_MACS[NUM_AP_MACS - 1], 2437, -60);
        } else {
            obs.wifi = scanFor(u, now - 150 * static_cast<uint64_t>(u));
        }
        if (u > 0) {
            addSightings(obs.beacons, now - 500, now);
            obs.beacons.removeOld(now);
        }
        // No barometer observation yet in the first update.
        if (u > 0) {
            baro = std::make_unique<BarometerObservation>(baro_hPa[u]);
            obs.barometer = baro.get();
        }
        ASSERT_GT(obs.beacons.entries.size(), 80u);

        const MyState est = pf.update(&controls[u], obs);
        BitHash h;
        h.add(est.pCur);
        h.add(est.hPa);
        hashes.push_back(h.get());
    }

    // initial placement, then per update: transition, evaluation, resampling, estimate
    const std::vector<uint64_t> expected = {
        8548775560547665907ull,  17154131688152282832ull, 9019814369385366604ull,  16662514439559451480ull,
        977193252291963183ull,   2780867317482723940ull,  11559670735920189042ull, 13242310831585979147ull,
        7384551341496284488ull,  4577074918479746788ull,  9951643556611618562ull,  14900551916267157183ull,
        8248772509214157981ull,  18263390458607543018ull, 14158861797819863384ull, 7831972745414911048ull,
        5702515622692060652ull,  10834071905475887891ull, 13312554671496428342ull, 7653686434978004015ull,
        8681696513916433242ull,  17339314695752048365ull, 10155726323220459363ull, 6691294564030681533ull,
        17543045162484109211ull, 1373381981599674805ull,  7323528654223713214ull,  10333918172934247228ull,
        7942102099054914074ull,  4648455671971992874ull,  17369617750576059976ull, 11905705197436370412ull,
        11894164360397071952ull,
    };
    const char* const stages[] = {"transition", "evaluation", "resampling", "estimate"};
    ASSERT_EQ(expected.size(), hashes.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(expected[i], hashes[i])
            << "first difference: "
            << (i == 0 ? std::string("initial placement")
                       : "update " + std::to_string((i - 1) / 4) + ", " + stages[(i - 1) % 4]);
    }
}
