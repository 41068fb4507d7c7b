#include "app/motion/HeadingEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

constexpr double PI = std::numbers::pi;

double rad(const double deg) {
    return deg * PI / 180.0;
}

MyState heading(const double deg) {
    MyState s;
    s.walkState.heading = Heading(static_cast<float>(rad(deg)));
    return s;
}

OrientationObservation azimuth(const float deg) {
    OrientationObservation o;
    o.values = {deg, -30.0f, 2.0f};
    o.present = true;
    return o;
}

// The plan heading a compass azimuth points to, for a building whose +x axis
// points to the given azimuth: the compass turns clockwise, the plan
// counter-clockwise.
TEST(HeadingEvaluation, AzimuthsBecomePlanHeadings) {
    struct Case {
        double azimuth, building, plan;
    };
    const Case cases[] = {
        {113, 113, 0}, {23, 113, 90},   {293, 113, 180}, {203, 113, 270}, {114, 113, 359},
        {0, 113, 113}, {360, 113, 113}, {-10, 0, 10},    {359.5, 0, 0.5}, {90, 0, 270},
    };
    for (const Case& c : cases) {
        const double got = HeadingEvaluation::planHeading_rad(c.azimuth, c.building);
        EXPECT_NEAR(got, rad(c.plan), 1e-9) << c.azimuth << " in " << c.building;
        EXPECT_GE(got, 0.0);
        EXPECT_LT(got, 2 * PI);
    }
}

// A wrapped normal is a density on the circle: it integrates to 1 over a
// full turn for narrow and wide sigmas alike, peaks where the headings agree
// and is the same a whole turn away.
TEST(HeadingEvaluation, TheLikelihoodIsAWrappedNormalDensity) {
    for (const double sigma_deg : {5.0, 20.0, 90.0, 400.0}) {
        SCOPED_TRACE(sigma_deg);
        const HeadingEvaluation h(sigma_deg, 113);
        const int n = 7200;
        double integral = 0;
        for (int i = 0; i < n; ++i) integral += h.density(-PI + 2 * PI * (i + 0.5) / n) * 2 * PI / n;
        EXPECT_NEAR(integral, 1.0, 1e-6);

        EXPECT_GT(h.density(0), h.density(rad(1)));
        EXPECT_GT(h.density(rad(10)), h.density(rad(170)));
        for (const double d : {0.0, 0.3, 2.0, 3.1}) {
            EXPECT_NEAR(h.density(d), h.density(-d), 1e-12 * h.density(0));
            EXPECT_NEAR(h.density(d), h.density(d + 2 * PI), 1e-12 * h.density(0));
            EXPECT_NEAR(h.density(d), h.density(d - 4 * PI), 1e-12 * h.density(0));
        }
    }
    // Narrow: the plain normal density; the wraps add nothing worth telling.
    const HeadingEvaluation narrow(20, 0);
    const double s = rad(20);
    EXPECT_NEAR(narrow.density(rad(30)), std::exp(-0.5 * std::pow(rad(30) / s, 2)) / (s * std::sqrt(2 * PI)),
                1e-12);
    // Wide: a half turn off gets the weight of both sides and beyond.
    const HeadingEvaluation wide(120, 0);
    const double w = rad(120);
    double expected = 0;
    for (int k = -5; k <= 5; ++k) expected += std::exp(-0.5 * std::pow((PI + 2 * PI * k) / w, 2));
    EXPECT_NEAR(wide.density(PI), expected / (w * std::sqrt(2 * PI)), 1e-12);
}

TEST(HeadingEvaluation, ComparesTheParticlesHeadingWithTheAzimuthsPlanHeading) {
    const HeadingEvaluation h(20, 113);
    // 23 degrees is plan heading 90.
    // The particle's heading is single precision.
    const double tolerance = 1e-6;
    EXPECT_NEAR(h.getProbability(heading(90), azimuth(23)), h.density(0), tolerance);
    EXPECT_NEAR(h.getProbability(heading(60), azimuth(23)), h.density(rad(30)), tolerance);
    EXPECT_NEAR(h.getProbability(heading(120), azimuth(23)), h.density(rad(30)), tolerance);
    // Across the plan's 0: heading 1 degree, azimuth 114 = plan heading 359.
    EXPECT_NEAR(h.getProbability(heading(1), azimuth(114)), h.density(rad(2)), tolerance);
    // Facing the other way is all but excluded.
    EXPECT_LT(h.getProbability(heading(270), azimuth(23)), 1e-15 * h.density(0));
    // The value computed once per update gives the same.
    EXPECT_EQ(h.getProbability(heading(60), azimuth(23)),
              h.getProbability(heading(60), h.planHeading_rad(azimuth(23))));
}

TEST(HeadingEvaluation, BeforeTheFirstOrientationRecordEveryHeadingScoresOne) {
    const HeadingEvaluation h(20, 113);
    const OrientationObservation none;
    for (const double deg : {0.0, 90.0, 247.0}) EXPECT_EQ(h.getProbability(heading(deg), none), 1.0);
}

TEST(HeadingEvaluation, ASigmaThatIsNoWidthOrANonFiniteAzimuthIsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double sigma : {0.0, -5.0, nan, inf}) {
        try {
            HeadingEvaluation h(sigma, 113);
            ADD_FAILURE() << "accepted sigma " << sigma;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("sigma must be finite and > 0 degrees"), std::string::npos);
        }
    }
    EXPECT_THROW(HeadingEvaluation(20, nan), std::exception);
}

} // namespace
