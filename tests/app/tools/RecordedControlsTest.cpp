// End to end: the steps and turns the simulator writes, replayed by the
// evaluation's own loop as the filter's only input, must carry a particle
// cloud started at the walker's true start pose along with the walker. This
// ties the side files' time base, units, step length and turn sign to what
// the replay loop expects; with the observation models off nothing else can
// move the cloud.

#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "app/eval/Replay.h"
#include "app/eval/ReplayListener.h"
#include "app/eval/WalkedPaths.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyTransition.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/truth/GroundTruthWay.h"
#include "app/view/Vis.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "positioning/misc/Log.h"
#include "tests/app/tools/SimTestSupport.h"
#include "tests/support/BundledSite.h"
#include "tools/sim/RecordingFiles.h"
#include "tools/sim/WalkSimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int NUM_PARTICLES = 1000;

// Every particle on the same node with the same heading.
class StartPose : public Orvel::ParticleFilterInitializer<MyState> {
public:
    StartPose(const MyGridNode& node, const Heading heading) : node(node), heading(heading) {}

    void initialize(std::vector<Orvel::Particle<MyState>>& particles) override {
        for (Orvel::Particle<MyState>& p : particles) {
            p.state.pCur = static_cast<Point3>(node);
            p.state.pOld = p.state.pCur;
            p.state.walkState = GridWalkState<MyGridNode>(&node, heading);
            p.state.hPa = 0;
        }
    }

private:
    const MyGridNode& node;
    const Heading heading;
};

// Per update: the cloud's mean, the truth at the same moment, and the share
// of particles heading within 45 degrees of the walker's direction.
struct Track : ReplayListener {
    struct Row {
        double t_s;
        Point3 est;
        sim::WalkSample truth;
        double alignedShare;
    };

    const MyParticleFilter& pf;
    const sim::WalkTrajectory& truth;
    std::vector<Row> rows;

    Track(const MyParticleFilter& pf, const sim::WalkTrajectory& truth) : pf(pf), truth(truth) {}

    void onUpdate(const ReplayUpdate& u) override {
        const double t_s = u.time_ms / 1000.0;
        const sim::WalkSample& s = truth.at(t_s);
        int aligned = 0;
        for (const Orvel::Particle<MyState>& p : pf.getParticles()) {
            aligned += std::abs(std::remainder(p.state.walkState.heading.getRAD() - s.heading_rad,
                                               2 * std::numbers::pi)) < std::numbers::pi / 4;
        }
        rows.push_back({t_s, u.est, s, static_cast<double>(aligned) / pf.getParticles().size()});
    }
};

struct DeadReckoning {
    sim::Recording rec;
    std::vector<Track::Row> rows;
};

// Simulates the bundled walk `sequence`, writes its files, and replays them
// from the true start pose with every observation model switched off.
DeadReckoning replayFromTrueStart(const std::string& sequence, const uint64_t seed) {
    // The filter's transition needs the grid writable, so this test builds its own.
    static const std::unique_ptr<simtest::Building> building = [] {
        auto b = std::make_unique<simtest::Building>(Helper::getFloors(simtest::BUNDLED_DRAWING),
                                                     Site::current().azimuth_deg);
        const Log::To silent(nullptr);
        Helper::buildTheGrid(b->grid, b->floors);
        return b;
    }();
    Grid<MyGridNode>& grid = building->grid;

    const std::vector<int> ids = WalkedPaths::get(sequence);
    sim::SimConfig cfg;
    cfg.seed = seed;
    DeadReckoning res;
    res.rec =
        sim::WalkSimulator<MyGridNode>(grid, building->floors, building->azimuth_deg).simulate(ids, cfg);
    const simtest::TempDir dir;
    const sim::RecordingFiles::Written files = sim::RecordingFiles::write(res.rec, dir.path, {});

    const Point3 start = building->floors.gtwp.at(ids.front());
    int startNode = 0;
    for (int i = 0; i < grid.getNumNodes(); ++i) {
        if (static_cast<Point3>(grid[i]).getDistance(start) <
            static_cast<Point3>(grid[startNode]).getDistance(start))
            startNode = i;
    }
    const double h =
        std::fmod(res.rec.truth.samples.front().heading_rad + 8 * std::numbers::pi, 2 * std::numbers::pi);

    MyParticleFilter pf(NUM_PARTICLES, std::make_unique<StartPose>(grid[startNode], Heading(h)));
    auto eval = std::make_unique<MyEvaluation>();
    eval->setUsage(false, false, false, false, false);
    pf.setEvaluation(std::move(eval));
    pf.setNEffThreshold(1.0);
    pf.setResampling(std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>());
    pf.setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>());
    GridWalkSimpleControl<MyGridNode> walker;
    pf.setTransition(std::make_unique<MyTransition>(grid, walker));

    SensorReader sr(files.log);
    SensorReaderTurn srt(files.turns);
    SensorReaderStep srs(files.steps);
    const GroundTruthWay gtw = makeGroundTruthWay(sr, building->floors.gtwp, ids);
    Vis vis("");
    ReplaySettings headless;
    headless.drawView = false;
    headless.pause_us = 0;
    headless.hold_s = 0;
    Track track(pf, res.rec.truth);
    std::ostringstream statistics;
    Replay::run(pf, sr, srt, srs, gtw, vis, headless, {&track}, statistics);
    res.rows = track.rows;
    return res;
}

// The first stretch the walker walks without stopping, in seconds.
std::pair<double, double> firstWalk(const sim::WalkTrajectory& truth) {
    size_t i = 0;
    while (i < truth.samples.size() && !truth.samples[i].moving) ++i;
    size_t j = i;
    while (j < truth.samples.size() && truth.samples[j].moving) ++j;
    return {truth.samples[i].t_s, truth.samples[j - 1].t_s};
}

} // namespace

// Walk 1 starts with 15 m straight along a corridor: the cloud keeps up with
// the walker, neither lagging nor running ahead.
TEST(RecordedControls, CarryTheCloudAlongAStraightCorridorAtTheWalkersPace) {
    const DeadReckoning dr = replayFromTrueStart("path1dbl", 1);
    const auto [from_s, to_s] = firstWalk(dr.rec.truth);
    ASSERT_GT(to_s - from_s, 8.0);

    const Track::Row* first = nullptr;
    const Track::Row* last = nullptr;
    for (const Track::Row& r : dr.rows) {
        if (r.t_s < from_s || r.t_s > to_s) continue;
        if (first == nullptr) first = &r;
        last = &r;
        EXPECT_LT(r.est.getDistance(r.truth.pos), 100.0) << "at " << r.t_s << " s";
    }
    ASSERT_NE(first, nullptr);
    const double walked = first->truth.pos.getDistance(last->truth.pos);
    const double carried = first->est.getDistance(last->est);
    ASSERT_GT(walked, 1000.0);
    EXPECT_NEAR(carried / walked, 1.0, 0.1) << "walked " << walked << " cm, carried " << carried << " cm";
}

// Walk 2 turns right into a side corridor after 7 m: most of the cloud turns
// with the walker and follows it into that corridor.
TEST(RecordedControls, TurnTheCloudWithTheWalker) {
    const DeadReckoning dr = replayFromTrueStart("path2dbl", 2);
    const auto [from_s, to_s] = firstWalk(dr.rec.truth);
    const double startHeading = dr.rec.truth.at(from_s).heading_rad;

    // The first update after the walker has turned by 60 degrees.
    size_t turned = 0;
    while (turned < dr.rows.size() &&
           (dr.rows[turned].t_s < from_s ||
            std::abs(std::remainder(dr.rows[turned].truth.heading_rad - startHeading, 2 * std::numbers::pi)) <
                std::numbers::pi / 3))
        ++turned;
    ASSERT_LT(turned, dr.rows.size());
    const Track::Row& atTurn = dr.rows[turned];
    ASSERT_LT(atTurn.t_s + 3.0, to_s) << "the walker must go on for 3 s after the turn";
    // A right turn: the heading falls.
    ASSERT_LT(std::remainder(atTurn.truth.heading_rad - startHeading, 2 * std::numbers::pi), 0.0);

    size_t later = turned;
    while (dr.rows[later].t_s < atTurn.t_s + 3.0) ++later;
    const Track::Row& after = dr.rows[later];
    EXPECT_GT(after.alignedShare, 0.5);
    const double dirX = std::cos(after.truth.heading_rad), dirY = std::sin(after.truth.heading_rad);
    const double carried = (after.est.x - atTurn.est.x) * dirX + (after.est.y - atTurn.est.y) * dirY;
    EXPECT_GT(carried, 150.0) << "cm along the walker's new direction";
}
