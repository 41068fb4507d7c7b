#include "app/filter/MyEvaluation.h"
#include "app/particles/SensorModel.h"
#include "tests/support/BundledSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

// A model the evaluation knows only through the list: it scores a state by
// its height (or, by state, by its pressure change), counts how often it is
// prepared and asked, and takes part only in updates it is told to.
class CountingModel : public SensorModel {
public:
    CountingModel(const bool position, const bool takesPart, const double zero_z_cm = -1)
        : position(position), takesPart(takesPart), zero_z_cm(zero_z_cm) {}

    const char* name() const override { return "counting"; }
    bool byPosition() const override { return position; }
    bool prepare(const MyObservation&) override {
        ++prepared;
        return takesPart;
    }
    double score(const MyState& state, const MyObservation&) const override {
        ++asked;
        if (state.pCur.z == zero_z_cm) return 0.0;
        return position ? 1.0 + state.pCur.z / 1000.0 : 2.0 + state.hPa;
    }
    std::string describe(const MyObservation&) const override { return " (it counts)"; }

    static double expected(const MyState& state, const bool position) {
        return position ? 1.0 + state.pCur.z / 1000.0 : 2.0 + state.hPa;
    }

    const bool position;
    const bool takesPart;
    const double zero_z_cm;
    int prepared = 0;
    mutable std::atomic<int> asked = 0;
};

// Eight particles on three distinct positions.
Particles particles() {
    const Point3 at[] = {Point3(300, 1300, 1060), Point3(1800, 3300, 380), Point3(6900, 4500, 720)};
    Particles ps(8);
    for (size_t i = 0; i < ps.size(); ++i) {
        ps[i].state.pCur = at[i % 3];
        ps[i].state.hPa = 0.01 * static_cast<double>(i);
    }
    return ps;
}

MyObservation observation(BarometerObservation& baro, StepObservation& steps, TurnObservation& turns) {
    MyObservation obs;
    obs.wifi.entries.emplace_back(49000, "00:04:96:6b:64:99", 2437, -67);
    obs.beacons.entries.emplace_back(49500, "48:EF:8D:77:66:DF", -75);
    obs.latestSensorDataTS = 50000;
    obs.barometer = &baro;
    obs.step = &steps;
    obs.turn = &turns;
    return obs;
}

} // namespace

// Appended to the defined list, the model's score is the last factor of every
// weight: once per distinct position when it says so, else once per particle,
// on one thread as on several.
TEST(SensorModelList, AModelAddedOnlyThroughTheListIsScoredInTheRun) {
    struct Case {
        const char* name;
        bool position;
        bool takesPart;
        unsigned threads;
        int asked;
    };
    const Case cases[] = {
        {"by position, one thread", true, true, 1, 3},        {"by position, four threads", true, true, 4, 3},
        {"by state, one thread", false, true, 1, 8},          {"by state, four threads", false, true, 4, 8},
        {"not taking part in the update", true, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarometerObservation baro(0.02);
        StepObservation steps;
        TurnObservation turns;
        const MyObservation obs = observation(baro, steps, turns);
        const Orvel::Parallel parallel(c.threads);

        Particles reference = particles();
        MyEvaluation defined;
        defined.setParallel(&parallel);
        defined.evaluation(reference, obs);

        MyEvaluation eval;
        eval.setParallel(&parallel);
        auto model = std::make_unique<CountingModel>(c.position, c.takesPart);
        const CountingModel& counting = *model;
        eval.add(std::move(model));
        Particles ps = particles();
        eval.evaluation(ps, obs);

        EXPECT_EQ(counting.prepared, 1);
        EXPECT_EQ(counting.asked.load(), c.asked);
        for (size_t i = 0; i < ps.size(); ++i) {
            const double factor = c.takesPart ? CountingModel::expected(ps[i].state, c.position) : 1.0;
            EXPECT_EQ(ps[i].weight, reference[i].weight * factor) << "particle " << i;
        }
    }
}

// A model of the list that zeroes every weight is the one the fault names,
// with its own clause, and the replay's message can ask it what it scored.
TEST(SensorModelList, AModelOfTheListThatZeroesTheWeightsIsNamed) {
    BarometerObservation baro(0.02);
    StepObservation steps;
    TurnObservation turns;
    const MyObservation obs = observation(baro, steps, turns);
    MyEvaluation::Models models;
    models.push_back(std::make_unique<CountingModel>(true, true, 380));
    models.push_back(std::make_unique<CountingModel>(false, true, 1060));
    models.push_back(std::make_unique<CountingModel>(true, true, 720));
    MyEvaluation eval(std::move(models));
    Particles ps = particles();
    EXPECT_EQ(eval.evaluation(ps, obs), 0.0);
    const MyEvaluation::WeightSumFault* fault = eval.weightSumFault();
    ASSERT_NE(fault, nullptr);
    // none of the three zeroes all eight; together they do
    EXPECT_EQ(fault->model, nullptr);
    EXPECT_THAT(fault->what, HasSubstr("(scores: counting 0 to "));

    MyEvaluation::Models one;
    one.push_back(std::make_unique<CountingModel>(false, true, 380));
    MyEvaluation single(std::move(one));
    Particles onStorey1(3, particles()[1]);
    EXPECT_EQ(single.evaluation(onStorey1, obs), 0.0);
    ASSERT_NE(single.weightSumFault(), nullptr);
    EXPECT_EQ(single.weightSumFault()->model, single.getModels().front().get());
    EXPECT_EQ(single.weightSumFault()->model->scoredRecord(), SensorModel::Record::None);
    EXPECT_THAT(single.weightSumFault()->what,
                HasSubstr("the counting model scored every one of the 3 particles 0 (it counts)"));
}
