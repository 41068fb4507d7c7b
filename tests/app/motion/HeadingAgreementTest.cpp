// The heading likelihood weighted by the agreement of the azimuth's change
// with the gyroscope's turns: a cloud of headings turned by a drifting
// gyroscope is held on the walked direction by the azimuth, and a swing of
// the azimuth the gyroscope does not see leaves it alone.

#include "app/motion/HeadingModel.h"
#include "app/observation/MyObservation.h"
#include "app/observation/TurnObservation.h"
#include "app/particles/MyState.h"
#include "positioning/geo/Angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double BUILDING_AZIMUTH_deg = 113;
constexpr double SIGMA_deg = 20;

double planDeg(const double rad) {
    return std::remainder(rad, 2 * std::numbers::pi) * 180 / std::numbers::pi;
}

// Feeds `model` one update: the phone's azimuth shows plan heading
// `azimuthPlan_deg`, the gyroscope turned `gyro_deg` since the last update.
void observe(HeadingModel& model, MyObservation& obs, TurnObservation& turn, const uint64_t ts_ms,
             const double azimuthPlan_deg, const double gyro_deg) {
    obs.orientation.values[0] = static_cast<float>(BUILDING_AZIMUTH_deg - azimuthPlan_deg);
    obs.orientation.present = true;
    obs.latestSensorDataTS = ts_ms;
    turn.delta_heading = static_cast<float>(gyro_deg);
    obs.turn = &turn;
    ASSERT_TRUE(model.prepare(obs));
}

MyState heading(const double plan_deg) {
    MyState s;
    s.walkState.heading = Heading(Angle::degToRad(static_cast<float>(std::fmod(plan_deg + 360.0, 360.0))));
    return s;
}

// The weight of a particle on the azimuth's heading over one 40 degrees off.
double contrast(const HeadingModel& model, const MyObservation& obs, const double azimuthPlan_deg) {
    return model.score(heading(azimuthPlan_deg), obs) / model.score(heading(azimuthPlan_deg + 40), obs);
}

// A walker who goes straight on at plan heading 30 degrees for 60 s while
// the gyroscope drifts 60 degrees per minute; from 30 s to 34 s the azimuth
// swings 70 degrees off and back. Every 0.5 s the particles turn by what the
// gyroscope reports plus N(0, 3) degrees, are weighted by the model and drawn
// anew. Returns the largest error of the cloud's mean heading, degrees, over
// the last 10 s of the walk and over the swing's seconds.
struct Errors {
    double end_deg;
    double swing_deg;
};

Errors follow(const HeadingAgreement agreement, const bool scored = true) {
    HeadingModel model(SIGMA_deg, BUILDING_AZIMUTH_deg, agreement);
    MyObservation obs;
    TurnObservation turn;
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<double> particles(400, 30.0);
    const double truth_deg = 30;
    const double drift_deg = 0.5;
    Errors worst{0, 0};
    for (int u = 1; u <= 120; ++u) {
        const double t_s = 0.5 * u;
        const double swing = t_s > 30 && t_s <= 34 ? 70 * std::sin((t_s - 30) / 4 * std::numbers::pi) : 0;
        observe(model, obs, turn, static_cast<uint64_t>(1000 * t_s), truth_deg + swing, drift_deg);
        std::vector<double> w;
        for (double& h : particles) {
            h += drift_deg + noise(gen);
            w.push_back(scored ? model.score(heading(h), obs) : 1.0);
        }
        std::discrete_distribution<size_t> pick(w.begin(), w.end());
        std::vector<double> drawn;
        for (size_t i = 0; i < particles.size(); ++i) drawn.push_back(particles[pick(gen)]);
        particles = drawn;
        double s = 0;
        double c = 0;
        for (const double h : particles) {
            s += std::sin(h * std::numbers::pi / 180);
            c += std::cos(h * std::numbers::pi / 180);
        }
        const double error = std::abs(planDeg(std::atan2(s, c) - truth_deg * std::numbers::pi / 180));
        if (t_s > 50) worst.end_deg = std::max(worst.end_deg, error);
        if (t_s > 30 && t_s <= 36) worst.swing_deg = std::max(worst.swing_deg, error);
    }
    return worst;
}

// A model without a window and the contrast it gives on the azimuth of its first update.
class AgreedHeading : public ::testing::Test {
protected:
    MyObservation obs;
    TurnObservation turn;
    HeadingModel reference{SIGMA_deg, BUILDING_AZIMUTH_deg};

    double fullContrast() {
        observe(reference, obs, turn, 1000, 30, 0);
        return contrast(reference, obs, 30);
    }
};

} // namespace

TEST_F(AgreedHeading, WithoutAWindowTheAzimuthAlwaysCountsInFull) {
    HeadingModel swinging(SIGMA_deg, BUILDING_AZIMUTH_deg);
    observe(swinging, obs, turn, 1000, 30, 0);
    const double full = fullContrast();
    observe(swinging, obs, turn, 1500, 90, 0);
    EXPECT_EQ(swinging.agreementWeight(), 1.0);
    EXPECT_NEAR(contrast(swinging, obs, 90), full, 1e-5 * full);
}

TEST_F(AgreedHeading, ASwingTheGyroscopeDoesNotSeeIsLeftOutATurnBothSeeCounts) {
    HeadingModel model(SIGMA_deg, BUILDING_AZIMUTH_deg, HeadingAgreement{5, 15});
    observe(model, obs, turn, 1000, 30, 0);
    const double full = fullContrast();
    EXPECT_NEAR(contrast(model, obs, 30), full, 1e-5 * full);

    // 80 degrees of azimuth within a second, no turn of the gyroscope.
    observe(model, obs, turn, 2000, 110, 0);
    EXPECT_LT(model.agreementWeight(), 0.05);
    EXPECT_LT(contrast(model, obs, 110), 1.2);

    // Back to the walked direction: the change over the window agrees again.
    observe(model, obs, turn, 3000, 30, 0);
    EXPECT_NEAR(model.agreementWeight(), 1.0, 1e-9);

    // Once the swing has left the window, a left turn of 90 degrees a
    // second, seen by both; across the full turn the azimuth's change is
    // taken the short way round.
    for (const uint64_t ts : {5000, 7000, 9000}) observe(model, obs, turn, ts, 30, 0);
    for (const uint64_t ts : {10000, 11000, 12000, 13000}) {
        observe(model, obs, turn, ts, 30 + 90 * static_cast<double>(ts - 9000) / 1000, 90);
        EXPECT_NEAR(model.agreementWeight(), 1.0, 1e-9) << ts;
    }
    EXPECT_NEAR(contrast(model, obs, 30), full, 1e-5 * full);

    // A right turn the azimuth shows as a left one disagrees by 180 degrees.
    observe(model, obs, turn, 14000, 120, -90);
    EXPECT_LT(model.agreementWeight(), 1e-6);
}

TEST_F(AgreedHeading, TheWindowForgetsWhatLiesBeforeIt) {
    HeadingModel model(SIGMA_deg, BUILDING_AZIMUTH_deg, HeadingAgreement{2, 30});
    observe(model, obs, turn, 1000, 30, 0);
    observe(model, obs, turn, 1500, 100, 0);
    EXPECT_LT(model.agreementWeight(), 0.1);
    // The azimuth stays at its new direction: two seconds on, the swing has left the window.
    for (const uint64_t ts : {2000, 2500, 3000, 3500}) observe(model, obs, turn, ts, 100, 0);
    EXPECT_NEAR(model.agreementWeight(), 1.0, 1e-9);
}

TEST_F(AgreedHeading, HoldsACloudTurnedByADriftingGyroscopeAndRidesOutASwing) {
    const Errors unscored = follow(HeadingAgreement{}, false);
    const Errors always = follow(HeadingAgreement{});
    const Errors agreed = follow(HeadingAgreement{5, 15});
    // The gyroscope alone turns the cloud by 30 degrees in the last 10 s.
    EXPECT_GT(unscored.end_deg, 25);
    EXPECT_LT(always.end_deg, 10);
    EXPECT_LT(agreed.end_deg, 10);
    // The swing drags the cloud along where the azimuth always counts.
    EXPECT_GT(always.swing_deg, 25);
    EXPECT_LT(agreed.swing_deg, 12);
}
