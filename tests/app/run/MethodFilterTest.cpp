// The evaluation a method builds: the keys that take effect (particle count,
// sensor models, resampling threshold, barometer sigma, step length) reach
// the filter and the replay, the default builds the defined evaluation, and
// every other key is refused, not passed over, when it asks for a variant.

#include "app/run/MethodFilter.h"
#include "app/Settings.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/baro/BarometerModel.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyTransition.h"
#include "app/filter/MyWeightCarry.h"
#include "app/method/Method.h"
#include "app/method/MethodKeys.h"
#include "app/motion/HeadingModel.h"
#include "app/motion/StepModel.h"
#include "app/motion/TurnModel.h"
#include "app/radio/BeaconModel.h"
#include "app/radio/WiFiModel.h"
#include "app/reader/RecordingFiles.h"
#include "app/run/Eval1.h"
#include "positioning/geo/Angle.h"
#include "positioning/grid/Grid.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/app/method/MethodTestValues.h"
#include "tests/support/BundledSite.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(MethodFilter, theDefaultIsTheDefinedEvaluation) {
    // Compared with the setting itself; the tests below use the literal 7500, so a changed count
    // shows there.
    EXPECT_EQ(Method().filter.particles, static_cast<uint32_t>(MiscSettings::numParticles));
    EXPECT_TRUE(Method().isDefined());
}

// Weights that differ from particle to particle, and a transition that moves nothing.
class UnequalWeights : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation&) override {
        // Weights are assigned, not multiplied, so earlier ones have no influence. The raw sum is
        // returned: 30 particles give ten rounds of 1 + 2 + 3, which is 60.
        double sum = 0;
        for (size_t i = 0; i < particles.size(); ++i)
            sum += particles[i].weight = 1.0 + static_cast<double>(i % 3);
        return sum;
    }
};

// Stands in for the real transition because the filter refuses to update without one.
class StandStill : public Orvel::ParticleFilterTransition<MyState, MyControl> {
public:
    void transition(std::vector<Orvel::Particle<MyState>>&, const MyControl*) override {}
};

class MethodFilterOnSmallGrid : public ::testing::Test {
protected:
    Grid<MyGridNode> grid{20};

    void SetUp() override {
        // Five nodes in a row at x = 0, 20, 40, 60 and 80, spaced by the grid size. All have y =
        // 0, which the placement test checks on the particles.
        for (int i = 0; i < 5; ++i) grid.add(MyGridNode(static_cast<float>(20 * i), 0, 0));
    }

    // Whether one update of the method's filter with unequal weights resamples.
    bool resamples(const Method& m) {
        // Evaluation and transition are replaced after makeFilter, so of the method's settings the
        // particle count and the resampling threshold decide the outcome.
        auto pf = MethodFilter::makeFilter(grid, m);
        pf->setEvaluation(std::make_unique<UnequalWeights>());
        pf->setTransition(std::make_unique<StandStill>());
        MyControl ctrl;
        pf->update(&ctrl, MyObservation());
        const auto& particles = pf->getParticles();
        // Resampling gives every particle the weight 1/N.
        return std::all_of(particles.begin(), particles.end(), [&](const auto& p) {
            // Exact equality is meant, as resampling assigns this same quotient. Without
            // resampling the weights keep their ratio of 1 to 2 to 3, so they cannot all equal
            // 1/N, however they are scaled.
            return p.weight == 1.0 / static_cast<double>(particles.size());
        });
    }
};

TEST_F(MethodFilterOnSmallGrid, placesTheMethodsParticleCountOnTheGrid) {
    Method m;
    m.filter.particles = 37;
    const auto pf = MethodFilter::makeFilter(grid, m);
    ASSERT_EQ(pf->getParticles().size(), 37u);
    for (const auto& p : pf->getParticles()) EXPECT_EQ(p.state.pCur.y, 0.0f);
    EXPECT_EQ(MethodFilter::makeFilter(grid, Method())->getParticles().size(), 7500u);
}

TEST_F(MethodFilterOnSmallGrid, asksTheSensorModelsTheMethodEnables) {
    struct Case {
        bool wifi, beacons, barometer;
    };
    // Each sensor is switched off alone once, so a key wired to the wrong model shows, and then
    // all three are off together.
    for (const Case c : {Case{true, true, true}, Case{false, true, true}, Case{true, false, true},
                         Case{true, true, false}, Case{false, false, false}}) {
        Method m;
        m.filter.particles = 10;
        m.wifi.enabled = c.wifi;
        m.beacons.enabled = c.beacons;
        m.barometer.enabled = c.barometer;
        const auto pf = MethodFilter::makeFilter(grid, m);
        // The direct cast works because these methods leave the evaluation unwrapped. Where a
        // variant wraps it, findMyEvaluation is needed.
        const auto* eval = dynamic_cast<const MyEvaluation*>(pf->getEvaluation());
        ASSERT_NE(eval, nullptr);
        EXPECT_EQ(eval->find<WiFiModel>() != nullptr, c.wifi);
        EXPECT_EQ(eval->find<BeaconModel>() != nullptr, c.beacons);
        EXPECT_EQ(eval->find<BarometerModel>() != nullptr, c.barometer);
        // Step and turn models have no switch in these cases and must be present even with all
        // three sensors off.
        EXPECT_TRUE(eval->find<StepModel>() != nullptr && eval->find<TurnModel>() != nullptr);
    }
}

TEST_F(MethodFilterOnSmallGrid, resamplesOnlyBelowTheMethodsThreshold) {
    // Weights 1, 2, 3 repeated: the effective sample size is 6/7 of the count.
    Method m;
    // A multiple of three makes the share exact: the squared sum 3600 over the sum of squares 140
    // is about 25.71 of 30, or 0.857. The default threshold must lie above that for the first
    // check to hold.
    m.filter.particles = 30;
    EXPECT_TRUE(resamples(m));
    // The effective sample size is at least 1, so it cannot fall below a threshold of zero.
    m.resampling.threshold = 0.0;
    EXPECT_FALSE(resamples(m));
    // 0.85 and 0.86 enclose 0.857: the limits are 25.5 and 25.8 particles against an effective
    // 25.71.
    m.resampling.threshold = 0.85;
    EXPECT_FALSE(resamples(m));
    m.resampling.threshold = 0.86;
    EXPECT_TRUE(resamples(m));
}

// The evaluation on the two-storey building of the fuzz target, with a
// recording of two markers at its waypoints 1 and 2.
class Eval1WithMethod : public ::testing::Test {
protected:
    TempDir rec;
    // Being a member, the drawing is in place before a test body builds its Eval1 and stays until
    // the test ends. The path is joined from adjacent literals, so ORVEL_SOURCE_DIR must be a
    // string literal.
    UsingDrawing tiny{ORVEL_SOURCE_DIR "/tests/fuzz/tiny_building.svg"};

    void SetUp() override {
        // One orientation record (type 6) and two markers (type 99). The step and turn files are
        // empty but must exist, since a missing file is fatal. Tests that need another log
        // overwrite 1000.csv before selecting it.
        rec.write("1000.csv", "1000;6;0;0;0;\n2000;99;1\n3000;99;1\n");
        rec.write("Steps2.txt", "");
        rec.write("Turns.txt", "");
    }

    // The ids pair with the markers in order: waypoint 1 at 2000 ms, waypoint 2 at 3000 ms. The
    // transition is set only by this selection, so checks on it must come after the call.
    void select(Eval1& eval) { eval.useRecording("test", RecordingFiles::inFolder(rec.getPath()), {1, 2}); }
};

TEST_F(Eval1WithMethod, runsTheMethodsParticlesSensorModelsStepLengthAndBarometerSigma) {
    Method m;
    m.filter.particles = 50;
    m.wifi.enabled = false;
    m.motion.step_length_m = 0.5;
    m.barometer.sigma_hpa = 0.3;
    m.barometer.hpa_per_m = 0.2;
    Eval1 eval("", m);
    EXPECT_EQ(eval.pf->getParticles().size(), 50u);
    // Casting to a reference throws std::bad_cast if the evaluation has another type, so no null
    // check is needed here.
    EXPECT_EQ(dynamic_cast<const MyEvaluation&>(*eval.pf->getEvaluation()).find<WiFiModel>(), nullptr);
    select(eval);
    EXPECT_EQ(eval.replaySettings.stepLength_m, 0.5);
    const MyEvaluation* my = findMyEvaluation(eval.pf->getEvaluation());
    ASSERT_NE(my, nullptr);
    EXPECT_EQ(my->find<BarometerModel>()->evaluation.barometerSigma, 0.3f);
    const auto* transition = dynamic_cast<const MyTransition*>(eval.pf->getTransition());
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->hPaPerM, 0.2f);
}

TEST_F(Eval1WithMethod, runsTheDefinedEvaluationWithoutOne) {
    Eval1 eval("");
    EXPECT_TRUE(eval.method.isDefined());
    EXPECT_EQ(eval.pf->getParticles().size(), 7500u);
    select(eval);
    // The literals pin the defined values: a changed default fails here even if it reaches the
    // replay and the models consistently.
    EXPECT_EQ(eval.replaySettings.stepLength_m, 0.71);
    const MyEvaluation* my = findMyEvaluation(eval.pf->getEvaluation());
    ASSERT_NE(my, nullptr);
    EXPECT_EQ(my->find<BarometerModel>()->evaluation.barometerSigma, 0.1f);
    const auto* transition = dynamic_cast<const MyTransition*>(eval.pf->getTransition());
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->hPaPerM, MyTransition::DEFINED_HPA_PER_M);
}

TEST_F(Eval1WithMethod, buildsTheVariantsAMethodAsksFor) {
    Method m;
    m.filter.particles = 400;
    m.filter.seed = 3;
    m.motion.control = Method::Control::SinceUpdate;
    m.heading.initial = Method::InitialHeading::Azimuth;
    m.heading.initial_sigma_deg = 5;
    m.heading.likelihood_sigma_deg = 20;
    m.wifi.model = Method::WifiModel::Walls;
    m.resampling.threshold = 0.5;
    m.recovery.mode = Method::RecoveryMode::Adaptive;
    m.recovery.share = 0.1;
    m.smoothing.kind = Method::Smoothing::FixedLag;
    Eval1 eval("", m);
    select(eval);

    // Control::SinceUpdate arrives as clearControl, the Walls model as the walls object and
    // FixedLag as the smoother.
    EXPECT_TRUE(eval.replaySettings.clearControl);
    EXPECT_NE(eval.walls, nullptr);
    EXPECT_NE(eval.smoother, nullptr);
    // the evaluation is wrapped, and the replay's diagnosis still finds the combined one
    EXPECT_EQ(dynamic_cast<const MyEvaluation*>(eval.pf->getEvaluation()), nullptr);
    const MyEvaluation* my = findMyEvaluation(eval.pf->getEvaluation());
    ASSERT_NE(my, nullptr);
    EXPECT_NE(my->find<HeadingModel>(), nullptr);
    // It is not enough that the evaluation owns walls; the WiFi model has to be given them as
    // well.
    EXPECT_NE(my->find<WiFiModel>()->evaluation.model.walls, nullptr);

    // the log's first azimuth is 0 degrees: plan headings around the building's azimuth
    const double mean_rad = Angle::degToRad(m.heading.building_azimuth_deg);
    double off_sum = 0;
    // remainder folds each difference into -pi to pi, so headings of 359 and 1 degree count as 2
    // apart, not 358. A normal spread of 5 degrees has a mean absolute offset of about 4, while
    // uniform headings would average 90, so the limit of 10 separates the two clearly.
    for (const auto& p : eval.pf->getParticles())
        off_sum += std::abs(std::remainder(p.state.walkState.heading.rad - mean_rad, Angle::TWO_PI));
    EXPECT_LT(off_sum / m.filter.particles, Angle::degToRad(10.0));
}

TEST_F(Eval1WithMethod, refusesAzimuthHeadingsForALogWithoutOrientation) {
    // Replaces the fixture's log by one whose first record is type 5, leaving no type 6 to take an
    // azimuth from. The evaluation itself still builds; the refusal comes when the recording is
    // selected.
    rec.write("1000.csv", "1000;5;1013\n2000;99;1\n3000;99;1\n");
    Method m;
    m.heading.initial = Method::InitialHeading::Azimuth;
    Eval1 eval("", m);
    EXPECT_NE(thrown([&] { select(eval); }).find("needs an orientation record"), std::string::npos);
}

TEST_F(Eval1WithMethod, handsTheCarriedMotionToTheTransitionInItsUnits) {
    Method m;
    // All seven values differ, so two fields swapped on the way to the transition cannot pass.
    m.motion.step_scale_sigma = 0.1;
    m.motion.step_scale_walk = 0.02;
    m.motion.step_scale_min = 0.7;
    m.motion.step_scale_max = 1.3;
    m.motion.step_length_m = 0.6;
    m.motion.turn_bias_sigma_deg_per_min = 12;
    m.motion.turn_bias_walk_deg_per_min = 3;
    Eval1 eval("", m);
    select(eval);
    const auto* transition = dynamic_cast<const MyTransition*>(eval.pf->getTransition());
    ASSERT_NE(transition, nullptr);
    const MyCarriedMotion& c = transition->carrying();
    EXPECT_FLOAT_EQ(c.step_scale_sigma, 0.1f);
    EXPECT_FLOAT_EQ(c.step_scale_walk, 0.02f);
    EXPECT_FLOAT_EQ(c.step_scale_min, 0.7f);
    EXPECT_FLOAT_EQ(c.step_scale_max, 1.3f);
    EXPECT_FLOAT_EQ(c.step_length_m, 0.6f);
    // 12 degrees per minute are 0.2 degrees per second.
    EXPECT_FLOAT_EQ(c.turn_bias_sigma_radPerS, Angle::degToRad(0.2f));
    // Likewise 3 degrees per minute are 0.05 per second. The comparison allows for rounding, as
    // the order of the conversions may change the last bits.
    EXPECT_FLOAT_EQ(c.turn_bias_walk_radPerS, Angle::degToRad(0.05f));

    Eval1 plain("", Method());
    select(plain);
    const auto* defined = dynamic_cast<const MyTransition*>(plain.pf->getTransition());
    ASSERT_NE(defined, nullptr);
    // Either kind of carried motion fails this check, so the default method must carry neither.
    EXPECT_FALSE(defined->carrying().carriesStepScale() || defined->carrying().carriesTurnBias());
}

TEST_F(Eval1WithMethod, refusesTheHeadingAgreementWithoutTheLikelihoodOrALogWithoutOrientation) {
    Method m;
    // The likelihood sigma is still at its default here, and the window alone must be refused. The
    // same method is then completed below and accepted with the same log.
    m.heading.agreement_window_s = 5;
    {
        Eval1 eval("", m);
        EXPECT_NE(thrown([&] { select(eval); }).find("needs heading.likelihood_sigma_deg above 0"),
                  std::string::npos);
    }
    m.heading.likelihood_sigma_deg = 20;
    {
        Eval1 eval("", m);
        select(eval);
        const MyEvaluation* my = findMyEvaluation(eval.pf->getEvaluation());
        ASSERT_NE(my, nullptr);
        EXPECT_NE(my->find<HeadingModel>(), nullptr);
    }
    // The method stays valid, and only the log changes: without type 6 records the refusal must
    // name the key with its value, the record type and the file.
    rec.write("1000.csv", "1000;5;1013\n2000;99;1\n3000;99;1\n");
    Eval1 eval("", m);
    const std::string refusal = thrown([&] { select(eval); });
    EXPECT_NE(refusal.find("heading.agreement_window_s = 5"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("needs orientation records (sensor type 6)"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("1000.csv"), std::string::npos) << refusal;
}

TEST_F(Eval1WithMethod, handsTheWeinbergStepLengthToTheReplayAndRefusesALogWithoutAccelerometer) {
    Method m;
    m.motion.step_length = Method::StepLength::Weinberg;
    m.motion.weinberg_k = 0.4;
    {
        // The fixture's log holds types 6 and 99 only, so there is nothing to derive a Weinberg
        // step length from.
        Eval1 eval("", m);
        EXPECT_NE(thrown([&] { select(eval); }).find("needs accelerometer records"), std::string::npos);
    }
    // The added type 0 record is the accelerometer sample that was lacking. Its time of 1500 lies
    // between its neighbours because the reader refuses times out of order.
    rec.write("1000.csv", "1000;6;0;0;0;\n1500;0;0;0;9.8;\n2000;99;1\n3000;99;1\n");
    Eval1 eval("", m);
    select(eval);
    EXPECT_EQ(eval.replaySettings.weinbergK, std::optional<double>(0.4));

    // Same log, default method: the factor stays unset although accelerometer records are present,
    // so the method decides and not the recording.
    Eval1 fixed("", Method());
    select(fixed);
    EXPECT_EQ(fixed.replaySettings.weinbergK, std::nullopt);
}

} // namespace
