// The absolute barometer on a cloud over three storeys 0.4 hPa apart: a
// cloud parked on the wrong storey moves to the one the pressure says, and
// a slow drift of the weather is followed by the offset without taking the
// cloud off the storey it stands on, which a frozen offset does not manage.

#include "app/baro/AbsoluteBarometerModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

const std::vector<AbsoluteBarometerModel::Level> LEVELS = {{0, 1000.0}, {350, 999.6}, {700, 999.2}};

// Scores every particle with the model on top of its weight, as the
// evaluation's product does with the weight a filter without resampling carries.
class Scoring : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    explicit Scoring(AbsoluteBarometerModel& model) : model(model) {}

    double evaluation(Particles& particles, const MyObservation& obs) override {
        double sum = 0;
        if (!model.prepare(obs)) return 1;
        for (Orvel::Particle<MyState>& p : particles) sum += p.weight *= model.score(p.state, obs);
        return sum;
    }

private:
    AbsoluteBarometerModel& model;
};

struct Cloud {
    Particles particles;

    // `counts[k]` particles at the height of storey k, equal weights.
    explicit Cloud(const std::array<int, 3>& counts) {
        for (size_t k = 0; k < counts.size(); ++k)
            for (int i = 0; i < counts[k]; ++i) {
                MyState s;
                s.pCur.z = static_cast<float>(LEVELS[k].height_cm);
                particles.emplace_back(s, 1.0);
            }
    }

    // Normalises and mixes 1 % of the weight evenly back in, as the
    // recovery keeps a few particles everywhere.
    void normalise() {
        double sum = 0;
        for (const auto& p : particles) sum += p.weight;
        for (auto& p : particles)
            p.weight = 0.99 * p.weight / sum + 0.01 / static_cast<double>(particles.size());
    }

    double share(const size_t storey) const {
        double on = 0, all = 0;
        for (const auto& p : particles) {
            all += p.weight;
            if (p.state.pCur.z == static_cast<float>(LEVELS[storey].height_cm)) on += p.weight;
        }
        return on / all;
    }
};

struct Updates {
    AbsoluteBarometerModel* model;
    AbsoluteBarometerModel::Following following;
    BarometerObservation baro{0.0, 0.0};
    MyObservation obs;

    Updates(std::unique_ptr<AbsoluteBarometerModel> owned, AbsoluteBarometerModel* m)
        : model(m), following(std::make_unique<Holder>(std::move(owned)), *m) {}

    static Updates with(const AbsoluteBarometerModel::Settings& s) {
        auto owned = std::make_unique<AbsoluteBarometerModel>(LEVELS, s);
        AbsoluteBarometerModel* m = owned.get();
        return Updates(std::move(owned), m);
    }

    // One update 500 ms after the last with the absolute pressure `hPa`.
    void update(Cloud& c, const double hPa) {
        obs.latestSensorDataTS += 500;
        baro.absolute_hPa = hPa;
        obs.barometer = &baro;
        ASSERT_GT(following.evaluation(c.particles, obs), 0.0);
        c.normalise();
    }

private:
    // owns the model the scoring scores with, as the evaluation owns its models
    class Holder : public Scoring {
    public:
        explicit Holder(std::unique_ptr<AbsoluteBarometerModel> m) : Scoring(*m), owned(std::move(m)) {}

    private:
        std::unique_ptr<AbsoluteBarometerModel> owned;
    };
};

AbsoluteBarometerModel::Settings narrow(const double drift_hPaPerMin) {
    AbsoluteBarometerModel::Settings s;
    s.sigma_hPa = 0.1;
    s.offsetSigma_hPa = 0.1;
    s.drift_hPaPerMin = drift_hPaPerMin;
    return s;
}

TEST(AbsoluteBarometer, ACloudParkedOnTheWrongStoreyMovesToTheOneThePressureSays) {
    Cloud cloud({10, 10, 80});
    Updates run = Updates::with(narrow(0.05));
    // the walker stands on storey 0, the barometer 0.05 hPa above the reference
    for (int i = 0; i < 20; ++i) run.update(cloud, 1000.05);
    EXPECT_GT(cloud.share(0), 0.95);
    EXPECT_NEAR(run.model->offset_hPa(), 0.05, 0.03);
    EXPECT_LT(run.model->offsetSpread_hPa(), 0.1);
}

TEST(AbsoluteBarometer, TheOffsetFollowsASlowDriftAndTheCloudStaysOnItsStorey) {
    // 1 hPa down in 20 minutes: more than two storeys' worth by the reference
    const auto pressure = [](const int update) { return 1000.0 - 0.05 * update / 120.0; };
    Cloud followed({90, 5, 5});
    Updates run = Updates::with(narrow(0.05));
    for (int i = 0; i < 2400; ++i) run.update(followed, pressure(i));
    EXPECT_GT(followed.share(0), 0.9);
    EXPECT_NEAR(run.model->offset_hPa(), pressure(2399) - 1000.0, 0.1);

    // an offset that may not drift stays near where it settled, and the cloud climbs
    Cloud frozen({90, 5, 5});
    Updates stuck = Updates::with(narrow(0.0));
    for (int i = 0; i < 2400; ++i) stuck.update(frozen, pressure(i));
    EXPECT_LT(frozen.share(0), 0.5);
}

TEST(AbsoluteBarometer, TheReferenceIsLinearBetweenLevelsAndFallsWithHeightBeyond) {
    AbsoluteBarometerModel::Settings s;
    s.hPaPerM = 0.1;
    const AbsoluteBarometerModel model(LEVELS, s);
    EXPECT_NEAR(model.referenceAt(0), 1000.0, 1e-9);
    EXPECT_NEAR(model.referenceAt(175), 999.8, 1e-9);
    EXPECT_NEAR(model.referenceAt(525), 999.4, 1e-9);
    EXPECT_NEAR(model.referenceAt(-100), 1000.1, 1e-9);
    EXPECT_NEAR(model.referenceAt(900), 999.0, 1e-9);
}

TEST(AbsoluteBarometer, ScoresOnlyWithAnAbsolutePressure) {
    AbsoluteBarometerModel model(LEVELS, {});
    MyObservation obs;
    EXPECT_FALSE(model.prepare(obs));
    BarometerObservation relativeOnly(0.3);
    obs.barometer = &relativeOnly;
    EXPECT_FALSE(model.prepare(obs));
    BarometerObservation both(0.3, 999.6);
    obs.barometer = &both;
    ASSERT_TRUE(model.prepare(obs));
    MyState on, off;
    on.pCur.z = 350;
    off.pCur.z = 0;
    EXPECT_GT(model.score(on, obs), model.score(off, obs));
}

} // namespace
