// The baselines against answers worked out by hand: the kNN fix of three
// fingerprints and a scan, dead reckoning over a few steps, turns and
// pressure changes, the pull towards a fix, and what a baseline refuses.

#include "app/baseline/BaselineEstimator.h"
#include "app/baseline/DeadReckoning.h"
#include "app/baseline/KnnLocator.h"
#include "positioning/Exception.h"
#include "tests/support/HandMadeScans.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace {

using handmade::scan;

const std::string AP = "00:00:00:00:00:01";

// Two storeys, floors at 0 and 400 cm; heights from 200 cm count to the upper.
std::vector<SiteStorey> twoStoreys() {
    std::vector<SiteStorey> s(2);
    s[0].name = "0";
    s[0].height_cm = 0;
    s[1].name = "1";
    s[1].height_cm = 400;
    s[1].lowest_z_cm = 200;
    return s;
}

// A (upper storey, -50 dBm), B and C (lower, -60 and -70 dBm), one access point.
std::vector<Fingerprint> threeFingerprints() {
    return {handmade::at(0, 0, 400, scan(1, {{AP, -50}})), handmade::at(1000, 0, 0, scan(1, {{AP, -60}})),
            handmade::at(0, 500, 0, scan(1, {{AP, -70}}))};
}

FingerprintEvaluation::Model matchAll(const uint32_t k) {
    FingerprintEvaluation::Model m;
    m.neighbours = k;
    m.maxDistance_dB = 30;
    return m;
}

struct Walk {
    StepObservation steps;
    TurnObservation turns;
    std::optional<BarometerObservation> baro;
    MyObservation obs;
    MyControl ctrl;

    Walk() {
        obs.step = &steps;
        obs.turn = &turns;
    }

    // One update in which `n` steps walk `m` metres in all and the walker turns by `deg`.
    void detect(const int n, const float m, const float deg) {
        steps.steps = n;
        turns.delta_heading = deg;
        if (n > 0) ctrl.walked_m = m;
        if (deg != 0) ctrl.headingChange_rad = static_cast<float>(deg * std::numbers::pi / 180.0);
    }

    void pressure(const double hpa) {
        baro.emplace(hpa);
        obs.barometer = &*baro;
    }
};

// Dead reckoning from `at` at log time `time_ms`, the heading set as `heading` says.
BaselineEstimator pdrFrom(const Point3& at, const uint64_t time_ms,
                          const BaselineEstimator::HeadingSource& heading) {
    return BaselineEstimator(Method::BaselineKind::Pdr, 0.3, nullptr, DeadReckoning(twoStoreys(), 0.105),
                             heading, at, BaselineEstimator::Start{at, time_ms});
}

} // namespace

TEST(KnnLocator, FixIsTheWeightedMeanOfTheNeighboursOnTheStoreyOfTheLargestWeightShare) {
    KnnLocator knn(threeFingerprints(), twoStoreys(), matchAll(3));
    // Distances 4, 6 and 16 dB: weights 1/5, 1/7, 1/17 normalised.
    const std::optional<KnnFix> fix = knn.next(scan(10, {{AP, -54}}));
    ASSERT_TRUE(fix);
    const double wA = 1.0 / 5, wB = 1.0 / 7, wC = 1.0 / 17, sum = wA + wB + wC;
    EXPECT_NEAR(fix->x_cm, 1000 * wB / sum, 1e-3);
    EXPECT_NEAR(fix->y_cm, 500 * wC / sum, 1e-3);
    // The nearest fingerprint lies on the upper storey, but B and C weigh more together.
    EXPECT_EQ(fix->storey, 0);

    // 0, 10 and 20 dB: A alone outweighs the two others.
    const std::optional<KnnFix> atA = knn.next(scan(20, {{AP, -50}}));
    ASSERT_TRUE(atA);
    EXPECT_EQ(atA->storey, 1);
    const double vA = 1.0, vB = 1.0 / 11, vC = 1.0 / 21, vSum = vA + vB + vC;
    EXPECT_NEAR(atA->x_cm, 1000 * vB / vSum, 1e-3);
    EXPECT_NEAR(atA->y_cm, 500 * vC / vSum, 1e-3);
}

TEST(KnnLocator, UsesOnlyTheKNearestAndGivesNoFixForAnOldEmptyOrUnmatchedScan) {
    KnnLocator two(threeFingerprints(), twoStoreys(), matchAll(2));
    const std::optional<KnnFix> fix = two.next(scan(10, {{AP, -54}}));
    ASSERT_TRUE(fix);
    const double wA = 1.0 / 5, wB = 1.0 / 7;
    EXPECT_NEAR(fix->x_cm, 1000 * wB / (wA + wB), 1e-3);
    EXPECT_NEAR(fix->y_cm, 0, 1e-3);
    EXPECT_EQ(fix->storey, 1);

    EXPECT_FALSE(two.next(scan(10, {{AP, -54}}))) << "the same scan again";
    EXPECT_FALSE(two.next(WiFiObservation{}));
    FingerprintEvaluation::Model strict = matchAll(2);
    strict.maxDistance_dB = 2;
    KnnLocator none(threeFingerprints(), twoStoreys(), strict);
    EXPECT_FALSE(none.next(scan(11, {{AP, -54}})));
}

TEST(DeadReckoning, WalksAlongTheTurnedHeadingAndClimbsWithFallingPressure) {
    DeadReckoning dr(twoStoreys(), 0.1);
    dr.move(std::numbers::pi / 2, 5.0);
    dr.pressure(0.0);
    EXPECT_EQ(dr.position(), Point3(0, 0, 0)) << "nothing moves before the start";

    dr.start(100, 200, 0, 0);
    dr.move(0, 1.5);
    EXPECT_NEAR(dr.position().x, 250, 1e-3);
    EXPECT_NEAR(dr.position().y, 200, 1e-3);
    dr.move(std::numbers::pi / 2, 2.0);
    EXPECT_NEAR(dr.position().x, 250, 1e-3);
    EXPECT_NEAR(dr.position().y, 400, 1e-3);
    dr.move(std::numbers::pi / 2, 1.0);
    EXPECT_NEAR(dr.position().x, 150, 1e-3);
    EXPECT_NEAR(dr.position().y, 400, 1e-3);

    // 0.15 hPa less: 1.5 m up, still nearer the lower floor; 0.25 hPa: 2.5 m, the upper.
    dr.pressure(-0.15);
    EXPECT_NEAR(dr.height_cm(), 150, 1e-6);
    EXPECT_EQ(dr.position().z, 0);
    dr.pressure(-0.25);
    EXPECT_NEAR(dr.height_cm(), 250, 1e-6);
    EXPECT_EQ(dr.position().z, 400);
    EXPECT_EQ(DeadReckoning::nearestStorey(twoStoreys(), 200), 0) << "a tie goes to the lower";
}

TEST(BaselineEstimator, PdrCountsOnlyWhatWasDetectedSinceTheLastUpdateAndClearsIt) {
    BaselineEstimator pdr = pdrFrom(Point3(100, 200, 0), 0, BaselineEstimator::HeadingSource{0.0, 0});
    Walk w;
    w.detect(2, 1.4f, 0);
    Point3 p = pdr.update(w.ctrl, w.obs);
    EXPECT_NEAR(p.x, 240, 1e-3);
    EXPECT_NEAR(p.y, 200, 1e-3);
    EXPECT_EQ(w.steps.steps, 0);

    w.detect(1, 0.7f, 90);
    p = pdr.update(w.ctrl, w.obs);
    EXPECT_NEAR(p.x, 240, 1e-3);
    EXPECT_NEAR(p.y, 270, 1e-3);
    EXPECT_EQ(w.turns.delta_heading, 0);

    // The control still holds the last distance and turn; nothing was detected.
    p = pdr.update(w.ctrl, w.obs);
    EXPECT_NEAR(p.x, 240, 1e-3);
    EXPECT_NEAR(p.y, 270, 1e-3);
}

TEST(BaselineEstimator, PdrFromAStartAtALaterTimeHoldsItUntilThenAndSetsOutAlongTheCompass) {
    BaselineEstimator pdr = pdrFrom(Point3(100, 200, 0), 5000, BaselineEstimator::HeadingSource{{}, 90});
    Walk w;
    w.obs.orientation.present = true;
    w.obs.orientation.values = {90, 0, 0};
    w.obs.latestSensorDataTS = 4000;
    w.detect(3, 2.0f, 45);
    EXPECT_EQ(pdr.update(w.ctrl, w.obs), Point3(100, 200, 0));

    // Azimuth 0 with the drawing's +x axis at 90 degrees: plan heading 90 degrees.
    w.obs.orientation.values = {0, 0, 0};
    w.obs.latestSensorDataTS = 5000;
    w.detect(1, 1.0f, 0);
    const Point3 p = pdr.update(w.ctrl, w.obs);
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 300, 1e-3);
}

TEST(BaselineEstimator, PdrKnnMovesTheGainsShareOfTheWayToEachNewFix) {
    FingerprintEvaluation::Model one = matchAll(1);
    auto knn = std::make_unique<KnnLocator>(
        std::vector<Fingerprint>{handmade::at(400, 800, 400, scan(1, {{AP, -50}}))}, twoStoreys(), one);
    BaselineEstimator::HeadingSource heading;
    heading.given_rad = 0;
    BaselineEstimator blend(Method::BaselineKind::PdrKnn, 0.25, std::move(knn),
                            DeadReckoning(twoStoreys(), 0.105), heading, Point3(0, 0, 0),
                            BaselineEstimator::Start{Point3(0, 0, 0), 0});
    Walk w;
    w.detect(1, 1.0f, 0);
    w.obs.wifi = scan(100, {{AP, -52}});
    Point3 p = blend.update(w.ctrl, w.obs);
    // walked to (100, 0), then a quarter of the way to (400, 800) and to 400 cm
    EXPECT_NEAR(p.x, 175, 1e-3);
    EXPECT_NEAR(p.y, 200, 1e-3);
    EXPECT_EQ(p.z, 0) << "100 cm up is still the lower storey";

    // The same scan again pulls no further; new scans do, the height reaching the upper storey.
    p = blend.update(w.ctrl, w.obs);
    EXPECT_NEAR(p.x, 175, 1e-3);
    w.obs.wifi = scan(200, {{AP, -52}});
    p = blend.update(w.ctrl, w.obs);
    EXPECT_NEAR(p.x, 175 + 0.25 * (400 - 175), 1e-3);
    EXPECT_EQ(p.z, 0) << "175 cm";
    w.obs.wifi = scan(300, {{AP, -52}});
    p = blend.update(w.ctrl, w.obs);
    EXPECT_EQ(p.z, 400) << "231.25 cm";
}

TEST(BaselineEstimator, KnnHoldsTheLastFixAndPdrKnnWithoutAStartStartsAtTheFirstFix) {
    const auto locator = [] {
        return std::make_unique<KnnLocator>(
            std::vector<Fingerprint>{handmade::at(400, 800, 400, scan(1, {{AP, -50}}))}, twoStoreys(),
            matchAll(1));
    };
    BaselineEstimator::HeadingSource heading;
    heading.given_rad = std::numbers::pi;
    BaselineEstimator knn(Method::BaselineKind::Knn, 0.3, locator(), std::nullopt, heading, Point3(7, 8, 0),
                          std::nullopt);
    BaselineEstimator blend(Method::BaselineKind::PdrKnn, 0.3, locator(), DeadReckoning(twoStoreys(), 0.105),
                            heading, Point3(7, 8, 0), std::nullopt);
    Walk w;
    w.detect(1, 1.0f, 0);
    EXPECT_EQ(knn.update(w.ctrl, w.obs), Point3(7, 8, 0));
    w.detect(1, 1.0f, 0);
    EXPECT_EQ(blend.update(w.ctrl, w.obs), Point3(7, 8, 0)) << "no position before the first fix";

    w.obs.wifi = scan(100, {{AP, -52}});
    w.detect(1, 1.0f, 0);
    EXPECT_EQ(knn.update(w.ctrl, w.obs), Point3(400, 800, 400));
    w.detect(1, 1.0f, 0);
    EXPECT_EQ(blend.update(w.ctrl, w.obs), Point3(400, 800, 400));
    // a step west along the given heading; the fix holds
    w.detect(1, 1.0f, 0);
    EXPECT_EQ(knn.update(w.ctrl, w.obs), Point3(400, 800, 400));
    w.detect(1, 1.0f, 0);
    const Point3 p = blend.update(w.ctrl, w.obs);
    EXPECT_NEAR(p.x, 300, 1e-3);
    EXPECT_NEAR(p.y, 800, 1e-3);
}

TEST(BaselineEstimator, RefusesWhatABaselineLacks) {
    Site site;
    site.name = "test";
    site.file = "test/site.toml";
    site.storeys = twoStoreys();
    Method m;
    const auto refusal = [&](const std::optional<GivenStart>& start) {
        try {
            BaselineEstimator::make(m, site, start);
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(BaselineEstimator::make(m, site, std::nullopt), nullptr);
    EXPECT_EQ(BaselineEstimator::make(m, site, GivenStart{}), nullptr) << "the filter places its own start";

    m.baseline.kind = Method::BaselineKind::Knn;
    EXPECT_NE(refusal(std::nullopt).find("names no fingerprint file"), std::string::npos);
    m.baseline.kind = Method::BaselineKind::PdrKnn;
    EXPECT_NE(refusal(std::nullopt).find("orvel-calibrate --fingerprints"), std::string::npos);

    m.baseline.kind = Method::BaselineKind::Pdr;
    EXPECT_NE(refusal(std::nullopt).find("--start X_CM,Y_CM,STOREY"), std::string::npos);
    EXPECT_NE(refusal(GivenStart{}).find("heading.initial = \"azimuth\""), std::string::npos)
        << "no heading given and none from the compass";
    EXPECT_NE(BaselineEstimator::make(m, site, GivenStart{0, 0, 1, 90.0, {}}), nullptr);
    m.heading.initial = Method::InitialHeading::Azimuth;
    EXPECT_NE(BaselineEstimator::make(m, site, GivenStart{}), nullptr);
    m.smoothing.kind = Method::Smoothing::FixedLag;
    EXPECT_NE(refusal(GivenStart{}).find("smoothing.kind"), std::string::npos);
}
