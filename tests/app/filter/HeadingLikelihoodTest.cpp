// The heading model inside the filter: on a corridor, where WiFi and the
// walls cannot tell the two directions apart, only the compass can.

#include "Orvel/math/filter/particles/ParticleFilter.h"
#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyTransition.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyControl.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "tests/support/BundledSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using ::testing::HasSubstr;

namespace {

using Filter = Orvel::ParticleFilter<MyState, MyControl, MyObservation>;
using Particles = std::vector<Orvel::Particle<MyState>>;

// Every particle on the corridor's middle node; even ones head +x, odd ones -x.
class TwoWayStart : public Orvel::ParticleFilterInitializer<MyState> {
public:
    // The node is kept by reference and every particle's walk state points at it, so the grid that
    // holds it must outlive both this object and the particles.
    explicit TwoWayStart(const MyGridNode& node) : node(node) {}
    void initialize(Particles& particles) override {
        for (size_t i = 0; i < particles.size(); ++i) {
            MyState& s = particles[i].state;
            s.pCur = static_cast<Point3>(node);
            s.pOld = s.pCur;
            // Alternating by index splits the cloud exactly in half without a random draw: 400
            // particles give 200 each way.
            s.walkState = GridWalkState<MyGridNode>(&node, i % 2 == 0 ? Headings::RIGHT : Headings::LEFT);
        }
    }

private:
    const MyGridNode& node;
};

class TwoWayCloudOnACorridor : public ::testing::Test {
protected:
    static constexpr int NUM_PARTICLES = 400;
    // Compass azimuth of the plan's +x axis. A plan heading is this value less the observed
    // azimuth, so 113 - 23 = 90 degrees is +y.
    static constexpr float BUILDING_AZIMUTH_deg = 113;

    Grid<MyGridNode> grid{20};
    // A fixed seed makes the walks repeatable from run to run.
    GridWalkSimpleControl<MyGridNode> walker{[] {
        GridWalkScatter s;
        s.seed = 17;
        return s;
    }()};
    // obs points at these two, so they live in the fixture beside it. The grid and walker are
    // declared before pf and so are destroyed after it.
    StepObservation steps;
    TurnObservation turns;
    MyObservation obs;
    std::unique_ptr<Filter> pf;

    void SetUp() override {
        // 12 m along x, one node wide.
        for (int i = 0; i < 61; ++i) grid.add(MyGridNode(static_cast<float>(20 * i), 0, 0));
        // 61 nodes make 60 links of 20 cm. Node 30 lies at x = 600 cm, with 6 m of corridor on
        // either side.
        for (int i = 0; i + 1 < 61; ++i) grid.connectBiDir(i, i + 1);
        obs.step = &steps;
        obs.turn = &turns;
    }

    // The filter with only the heading model, if any, scoring the particles.
    void build(const bool useHeading, const double sigma_deg = 20) {
        pf = std::make_unique<Filter>(NUM_PARTICLES, std::make_unique<TwoWayStart>(grid[30]));
        auto eval = std::make_unique<MyEvaluation>();
        eval->setUsage(false, false, false, false, false);
        if (useHeading) eval->setHeading(sigma_deg, BUILDING_AZIMUTH_deg);
        pf->setEvaluation(std::move(eval));
        // headingLeft counts particles and ignores their weights, so the tests see the compass's
        // effect only once resampling has replaced the unlikely ones.
        pf->setNEffThreshold(1.0);
        pf->setResampling(std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>());
        pf->setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>());
        pf->setTransition(std::make_unique<MyTransition>(grid, walker));
    }

    // Particles heading -x rather than +x.
    size_t headingLeft() const {
        size_t n = 0;
        for (const auto& p : pf->getParticles()) {
            const float h = p.state.walkState.heading.rad;
            // Headings near +x may lie just above 0 or just below a full turn; both fall outside
            // this half circle, so small scatter around +x isn't counted as left.
            n += h > std::numbers::pi / 2 && h < 3 * std::numbers::pi / 2;
        }
        return n;
    }

    // A compass reading along +x, the corridor's direction.
    void compassAlongX() {
        // Azimuth 116 is a plan heading of -3 degrees: 3 degrees off +x but 177 off -x, nearly 9
        // sigmas at the default 20.
        obs.orientation.values = {BUILDING_AZIMUTH_deg + 3, -35, 1};
        obs.orientation.present = true;
    }
};

TEST_F(TwoWayCloudOnACorridor, TheHeadingLikelihoodLeavesOnlyTheDirectionTheCompassShows) {
    build(true);
    compassAlongX();
    const MyControl ctrl{0.4f, 0.0f};
    Point3 est;
    for (int k = 0; k < 3; ++k) {
        est = pf->update(&ctrl, obs).pCur;
        // Checked from the first update on: a single weighting and resampling must already remove
        // all 200 particles facing the wrong way.
        EXPECT_EQ(headingLeft(), 0u) << "update " << k;
    }
    // The whole cloud walked in the compass's direction.
    for (const auto& p : pf->getParticles()) EXPECT_GT(p.state.pCur.x, grid[30].x_cm);
    // The controls add up to 3 * 0.4 = 1.2 m, and the estimate must have gone more than 1 m of it.
    EXPECT_GT(est.x, grid[30].x_cm + 100);
}

TEST_F(TwoWayCloudOnACorridor, WithoutTheCompassOrBeforeItsFirstRecordBothDirectionsStay) {
    for (const bool useHeading : {false, true}) {
        SCOPED_TRACE(useHeading);
        build(useHeading);
        // obs outlives each pass, so it is cleared here. The first pass then has a reading but no
        // heading model, the second a model but no reading.
        obs.orientation = OrientationObservation();
        if (!useHeading) compassAlongX();
        const MyControl ctrl{0.4f, 0.0f};
        for (int k = 0; k < 3; ++k) pf->update(&ctrl, obs);
        // Resampling lets the even split drift by chance, so each direction only has to keep
        // between 120 and 280 of the 400.
        EXPECT_GT(headingLeft(), NUM_PARTICLES * 3 / 10u);
        EXPECT_LT(headingLeft(), NUM_PARTICLES * 7 / 10u);
    }
}

TEST_F(TwoWayCloudOnACorridor, ACompassNoParticleAgreesWithIsBlamedWhenTheWeightsVanish) {
    build(true, 1.0);
    // Along +y: a right angle off every particle, some 90 sigmas.
    obs.orientation.values = {BUILDING_AZIMUTH_deg - 90, 0, 0};
    obs.orientation.present = true;
    MyEvaluation eval;
    eval.setUsage(false, false, false, false, false);
    eval.setHeading(1.0, BUILDING_AZIMUTH_deg);
    // No update has run, so the headings are still exactly +x and -x. A separate evaluation scores
    // this copy directly, which leaves its fault open to inspection.
    Particles ps = pf->getParticles();
    // A normal density 90 sigmas out is about exp(-4050), far below the smallest double, so the
    // sum is exactly 0 and not merely tiny.
    EXPECT_EQ(eval.evaluation(ps, obs), 0.0);
    const MyEvaluation::WeightSumFault* fault = eval.weightSumFault();
    ASSERT_NE(fault, nullptr);
    ASSERT_NE(fault->model, nullptr);
    EXPECT_STREQ(fault->model->name(), "heading");
    EXPECT_THAT(fault->what, HasSubstr("the heading model scored every one of the 400 particles 0 (observed "
                                       "azimuth 23 degrees, that is a plan heading of 90 degrees; sigma 1 "
                                       "degrees)"));
}

} // namespace
