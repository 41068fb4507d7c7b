/*
 * Drives the particle filter with small stand-alone components that record what they are asked to
 * do. An update runs transition, evaluation, normalisation and estimation, then resamples only if
 * the effective sample size (neff) is too small. The components append their names to a shared
 * log, so tests can compare the order of the steps and see whether the last one took place. Other
 * tests cover ownership, rejected null pointers, exact error messages and the number of state
 * copies.
 */
#include "Orvel/math/filter/particles/ParticleFilter.h"
#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// The test's application types. They live at global scope so that the
// signatures in the failure messages read "State = FilterState" etc.
struct FilterState {
    // Raised by the copy constructor and copy assignment. It is shared by all tests in the
    // program, so a test must set it to 0 before measuring. Because the copy operations are
    // declared, the type has no implicit moves, and what would be a move counts as a copy too.
    static inline int copies = 0;

    int id = -1;
    double x = 0;

    FilterState() = default;
    FilterState(const int id, const double x) : id(id), x(x) {}
    FilterState(const FilterState& o) : id(o.id), x(o.x) { ++copies; }
    FilterState& operator=(const FilterState& o) {
        id = o.id;
        x = o.x;
        ++copies;
        return *this;
    }

    // The arithmetic changes x only; the id stays that of the left operand.
    FilterState& operator+=(const FilterState& o) {
        x += o.x;
        return *this;
    }
    FilterState& operator/=(const double d) {
        x /= d;
        return *this;
    }
    // Builds its result from id and x, so it does not raise the copy count.
    FilterState operator*(const double d) const { return FilterState(id, x * d); }
};

struct FilterControl {
    double dx_cm;
};

// The weights the evaluation assigns, one per particle.
struct FilterObservation {
    // Needs at least as many entries as the filter has particles, because the evaluation below
    // indexes it without a check.
    std::vector<double> weights;
};

namespace {

using Filter = Orvel::ParticleFilter<FilterState, FilterControl, FilterObservation>;
using Particles = std::vector<Orvel::Particle<FilterState>>;

// Rebuilds the text of Orvel::Exception::what(), so the tests compare whole messages, signature
// included.
std::string messageOf(const std::string& signature, const std::string& text) {
    return "in:\t" + signature + "\nerror:\t" + text;
}

// Ends the signature of each Filter member in the expected messages. Renaming one of the three
// global types means changing this text as well.
const char* const WITH =
    " [with State = FilterState; Control = FilterControl; Observation = FilterObservation]";

// Records the order in which the filter calls its components.
struct CallLog {
    // Components hold only a pointer to the log, so it has to outlive the filter that owns them.
    std::vector<std::string> calls;
};

// Places particle i at x = 10 * i with the given start weights (0 if none).
class TestInitializer : public Orvel::ParticleFilterInitializer<FilterState> {
public:
    // Points to a counter outside the object, because the filter takes ownership of the
    // initializer and the test still has to read the count.
    int* calls;
    std::vector<double> weights;

    explicit TestInitializer(int* calls, std::vector<double> weights = {}) : calls(calls), weights(weights) {}

    void initialize(Particles& particles) override {
        ++*calls;
        for (std::size_t i = 0; i < particles.size(); ++i) {
            particles[i].state.id = static_cast<int>(i);
            particles[i].state.x = 10.0 * static_cast<double>(i);
            // Without start weights the weight is left untouched, so a test sees the value the
            // particle was constructed with. Otherwise there must be one weight per particle.
            if (!weights.empty()) particles[i].weight = weights[i];
        }
    }
};

class TestTransition : public Orvel::ParticleFilterTransition<FilterState, FilterControl> {
public:
    CallLog* log;
    // Set to true by the destructor, which lets a test see when the filter lets go of the
    // component; null if nobody asks.
    bool* destroyed;

    explicit TestTransition(CallLog* log, bool* destroyed = nullptr) : log(log), destroyed(destroyed) {}
    ~TestTransition() override {
        if (destroyed) *destroyed = true;
    }

    void transition(Particles& particles, const FilterControl* control) override {
        log->calls.push_back("transition");
        // Dereferences the control without a check, so an update using this component needs a
        // non-null one.
        for (auto& p : particles) p.state.x += control->dx_cm;
    }
};

class TestEvaluation : public Orvel::ParticleFilterEvaluation<FilterState, FilterObservation> {
public:
    CallLog* log;

    explicit TestEvaluation(CallLog* log) : log(log) {}

    // Stores the raw weights and returns their sum, leaving the division to the filter: {1, 3, 0,
    // 4} returns 8, and the estimation later sees 1/8, 3/8, 0 and 4/8.
    double evaluation(Particles& particles, const FilterObservation& observation) override {
        log->calls.push_back("evaluation");
        double sum = 0;
        for (std::size_t i = 0; i < particles.size(); ++i) {
            particles[i].weight = observation.weights[i];
            sum += observation.weights[i];
        }
        return sum;
    }
};

// Returns a marker state and keeps the weights it was given.
class TestEstimation : public Orvel::ParticleFilterEstimation<FilterState> {
public:
    CallLog* log;
    // Cleared on each call, so it holds the weights of the latest estimate only.
    std::vector<double> seenWeights;

    explicit TestEstimation(CallLog* log) : log(log) {}

    FilterState estimate(Particles& particles) override {
        log->calls.push_back("estimate");
        seenWeights.clear();
        for (const auto& p : particles) seenWeights.push_back(p.weight);
        // In a filter of four particles the ids run from 0 to 3, so an id of 42 can only come from
        // here.
        return FilterState(42, 0);
    }
};

// Collapses the set onto its first particle, so that a resampling is visible.
class TestResampling : public Orvel::ParticleFilterResampling<FilterState> {
public:
    CallLog* log;

    explicit TestResampling(CallLog* log) : log(log) {}

    // Overwrites the ids and evens out the weights to 1/n, but leaves each x alone. A test can
    // thus recognise a resampled set by its ids and still check the effect of the transition on x.
    void resample(Particles& particles) override {
        log->calls.push_back("resample");
        for (auto& p : particles) {
            p.state.id = particles.front().state.id;
            p.weight = 1.0 / static_cast<double>(particles.size());
        }
    }
};

// GoogleTest builds a new fixture for each test, so the counter starts at 0 and the log empty.
// Both are members because components keep pointers to them, and a filter local to a test body is
// gone before the fixture is.
class ParticleFilterTest : public ::testing::Test {
protected:
    int initCalls = 0;
    CallLog log;
    // Does not own the object; the filter does. It is set by setAllComponents and is of no use
    // once the test installs another estimation.
    TestEstimation* estimation = nullptr;

    std::unique_ptr<Filter> makeFilter(const uint32_t numParticles, std::vector<double> startWeights = {}) {
        return std::make_unique<Filter>(numParticles,
                                        std::make_unique<TestInitializer>(&initCalls, startWeights));
    }

    void setAllComponents(Filter& filter) {
        filter.setTransition(std::make_unique<TestTransition>(&log));
        filter.setEvaluation(std::make_unique<TestEvaluation>(&log));
        filter.setResampling(std::make_unique<TestResampling>(&log));
        auto est = std::make_unique<TestEstimation>(&log);
        // The raw pointer has to be taken before the move, which leaves est empty.
        estimation = est.get();
        filter.setEstimation(std::move(est));
    }
};

TEST_F(ParticleFilterTest, ConstructionPlacesEveryParticleOnceWithWeightZero) {
    const auto filter = makeFilter(5);
    EXPECT_EQ(initCalls, 1);
    ASSERT_EQ(filter->getParticles().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(filter->getParticles()[i].state.id, i);
        EXPECT_EQ(filter->getParticles()[i].weight, 0.0);
    }
}

// The message names the setter although only the constructor is called, so the constructor must
// pass its argument through that setter. The spelling "setInitializier" is the method's real name
// and part of the text.
TEST_F(ParticleFilterTest, ConstructionWithoutInitializerFails) {
    try {
        Filter filter(3, nullptr);
        FAIL() << "no exception";
    } catch (const Orvel::Exception& e) {
        EXPECT_EQ(
            std::string(e.what()),
            messageOf(std::string("void Orvel::ParticleFilter<State, Control, Observation>::setInitializier("
                                  "std::unique_ptr<Orvel::ParticleFilterInitializer<State> >)") +
                          WITH,
                      "setInitializer() MUST not be called with a nullptr!"));
    }
}

TEST_F(ParticleFilterTest, InitPlacesTheParticlesAgain) {
    const auto filter = makeFilter(2);
    filter->init();
    // One call comes from the construction and one from init().
    EXPECT_EQ(initCalls, 2);
}

struct NullSetterCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*set)(Filter&);
    std::string signature;
    const char* text;
};

TEST_F(ParticleFilterTest, SettersRejectAnEmptyPointerAndKeepThePreviousComponent) {
    const std::vector<NullSetterCase> cases = {
        {"initializer", [](Filter& f) { f.setInitializier(nullptr); },
         "void Orvel::ParticleFilter<State, Control, Observation>::setInitializier(std::unique_ptr<"
         "Orvel::ParticleFilterInitializer<State> >)",
         "setInitializer() MUST not be called with a nullptr!"},
        {"transition", [](Filter& f) { f.setTransition(nullptr); },
         "void Orvel::ParticleFilter<State, Control, Observation>::setTransition(std::unique_ptr<"
         "Orvel::ParticleFilterTransition<State, Control> >)",
         "setTransition() MUST not be called with a nullptr!"},
        {"evaluation", [](Filter& f) { f.setEvaluation(nullptr); },
         "void Orvel::ParticleFilter<State, Control, Observation>::setEvaluation(std::unique_ptr<"
         "Orvel::ParticleFilterEvaluation<State, Observation> >)",
         "setEvaluation() MUST not be called with a nullptr!"},
        {"resampling", [](Filter& f) { f.setResampling(nullptr); },
         "void Orvel::ParticleFilter<State, Control, Observation>::setResampling(std::unique_ptr<"
         "Orvel::ParticleFilterResampling<State> >)",
         "setResampling() MUST not be called with a nullptr!"},
        {"estimation", [](Filter& f) { f.setEstimation(nullptr); },
         "void Orvel::ParticleFilter<State, Control, Observation>::setEstimation(std::unique_ptr<"
         "Orvel::ParticleFilterEstimation<State> >)",
         "setEstimation() MUST not be called with a nullptr!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto filter = makeFilter(2);
        // All components are in place before the null is passed, so the update further down can
        // succeed only if the rejected call left the old one there.
        setAllComponents(*filter);
        try {
            c.set(*filter);
            // ADD_FAILURE lets the remaining checks and cases run, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no exception";
        } catch (const Orvel::Exception& e) {
            EXPECT_EQ(std::string(e.what()), messageOf(c.signature + WITH, c.text));
        }
        // init() uses the initializer and update() requires the other four components, so together
        // they cover whichever one the case tried to replace.
        EXPECT_NO_THROW(filter->init());
        const FilterControl control{0};
        // The weights sum to 2; a sum of 0 would make the update fail for another reason.
        EXPECT_NO_THROW(filter->update(&control, FilterObservation{{1, 1}}));
    }
}

struct MissingComponentCase {
    // A flag says whether the component is installed for the case; text is the complaint expected
    // first.
    bool transition, evaluation, resampling, estimation;
    const char* text;
};

TEST_F(ParticleFilterTest, UpdateChecksResamplerTransitionEvaluationEstimationInThisOrder) {
    // With several components absent, the message shows which check comes first: with none
    // installed it is the resampler, with only the resampler installed it is the transition, and
    // with neither evaluation nor estimation it is the evaluation.
    const std::vector<MissingComponentCase> cases = {
        {false, false, false, false, "resampler MUST not be null! call setResampler() first!"},
        {true, true, false, true, "resampler MUST not be null! call setResampler() first!"},
        {false, false, true, false, "transition MUST not be null! call setTransition() first!"},
        {false, true, true, true, "transition MUST not be null! call setTransition() first!"},
        {true, false, true, false, "evaluation MUST not be null! call setEvaluation() first!"},
        {true, true, true, false, "estimation MUST not be null! call setEstimation() first!"},
    };
    const std::string signature =
        std::string("State Orvel::ParticleFilter<State, Control, Observation>::update(const Control*, "
                    "const Observation&)") +
        WITH;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Declared before the filter, so it is destroyed after the components that point to it. A
        // new log for each case keeps earlier entries out.
        CallLog calls;
        const auto filter = makeFilter(3);
        if (c.transition) filter->setTransition(std::make_unique<TestTransition>(&calls));
        if (c.evaluation) filter->setEvaluation(std::make_unique<TestEvaluation>(&calls));
        if (c.resampling) filter->setResampling(std::make_unique<TestResampling>(&calls));
        if (c.estimation) filter->setEstimation(std::make_unique<TestEstimation>(&calls));
        const FilterControl control{5};
        try {
            filter->update(&control, FilterObservation{{1, 0, 0}});
            ADD_FAILURE() << "no exception";
        } catch (const Orvel::Exception& e) {
            EXPECT_EQ(std::string(e.what()), messageOf(signature, c.text));
        }
        // The checks must all come before the first step: nothing was called, x was not shifted by
        // the control's 5 and the weights are still 0.
        EXPECT_TRUE(calls.calls.empty());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(filter->getParticles()[i].state.x, 10.0 * i);
            EXPECT_EQ(filter->getParticles()[i].weight, 0.0);
        }
    }
}

TEST_F(ParticleFilterTest, UpdateEstimatesFromTheNormalisedSetBeforeResampling) {
    const auto filter = makeFilter(4);
    setAllComponents(*filter);
    // Forces the resampling: 4 * 1.0 exceeds neff = 64 / (1 + 9 + 0 + 16), about 2.46.
    filter->setNEffThreshold(1.0);
    const FilterControl control{5};

    const FilterState est = filter->update(&control, FilterObservation{{1, 3, 0, 4}});

    EXPECT_EQ(log.calls, (std::vector<std::string>{"transition", "evaluation", "estimate", "resample"}));
    EXPECT_EQ(est.id, 42);
    // Exact comparison works because division by 8 loses no bits here. Raw weights would mean that
    // estimation came before normalisation, and four times 0.25 that it came after resampling.
    EXPECT_EQ(estimation->seenWeights, (std::vector<double>{1.0 / 8, 3.0 / 8, 0.0, 4.0 / 8}));
    for (const auto& p : filter->getParticles()) {
        EXPECT_EQ(p.state.id, 0);
        EXPECT_EQ(p.weight, 0.25);
    }
    // The last particle started at 30 and was shifted by 5 before the weights were assigned.
    EXPECT_EQ(filter->getParticles()[3].state.x, 35.0);
}

TEST_F(ParticleFilterTest, WeightedAverageEstimateIgnoresTheFollowingResampling) {
    const auto filter = makeFilter(2);
    setAllComponents(*filter);
    filter->setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<FilterState>>());
    // The weights 1/4 and 3/4 give neff = 1 / (1/16 + 9/16) = 1.6, which is below 2 * 1.0, so the
    // resampling does take place.
    filter->setNEffThreshold(1.0);
    const FilterControl control{0};

    // x = 0 and 10 with weights 1/4 and 3/4; the resampler then collapses the set onto x = 0.
    const FilterState est = filter->update(&control, FilterObservation{{1, 3}});

    // The average is 0 * 1/4 + 10 * 3/4 = 7.5; with the even weights left by the resampler it
    // would be 5.
    EXPECT_DOUBLE_EQ(est.x, 7.5);
    EXPECT_EQ(log.calls.back(), "resample");
}

struct ThresholdCase {
    std::vector<double> weights;
    double threshold;
    bool resamples;
};

// Resampling happens when count * threshold > neff, where neff is 1 over the sum of the squared
// normalised weights. The last two rows close in on the limit from both sides: for neff = 3.571, 4
// * 0.9 = 3.6 resamples and 4 * 0.89 = 3.56 does not.
TEST_F(ParticleFilterTest, ResamplesOnlyWhenCountTimesThresholdExceedsNEff) {
    const std::vector<ThresholdCase> cases = {
        // neff = 4: not below the count.
        {{2, 2, 2, 2}, 1.0, false},
        // neff = 25 / 7.
        {{1, 1, 1, 2}, 1.0, true},
        {{1, 1, 1, 2}, 0.25, false},
        // neff = 1 equals count * 0.25: strictly greater is required.
        {{0, 7, 0, 0}, 0.25, false},
        {{0, 7, 0, 0}, 0.3, true},
        // neff = 1 / (0.4^2 + 3 * 0.2^2) = 3.57...
        {{2, 1, 1, 1}, 0.9, true},
        {{2, 1, 1, 1}, 0.89, false},
    };
    for (const auto& c : cases) {
        // Prints four weights, so each row needs at least four entries.
        SCOPED_TRACE(::testing::Message() << "threshold " << c.threshold << " weights " << c.weights[0] << ","
                                          << c.weights[1] << "," << c.weights[2] << "," << c.weights[3]);
        CallLog calls;
        const auto filter = makeFilter(4);
        filter->setTransition(std::make_unique<TestTransition>(&calls));
        filter->setEvaluation(std::make_unique<TestEvaluation>(&calls));
        filter->setResampling(std::make_unique<TestResampling>(&calls));
        filter->setEstimation(std::make_unique<TestEstimation>(&calls));
        filter->setNEffThreshold(c.threshold);
        const FilterControl control{0};
        filter->update(&control, FilterObservation{c.weights});
        // If nothing was resampled, the last entry is "estimate".
        EXPECT_EQ(calls.calls.back() == "resample", c.resamples);
    }
}

TEST_F(ParticleFilterTest, DefaultThresholdIsAQuarterOfTheCount) {
    const auto filter = makeFilter(8);
    setAllComponents(*filter);
    const FilterControl control{0};

    // neff = 1 / (0.5^2 + 0.5^2) = 2 = 8 * 0.25: kept.
    filter->update(&control, FilterObservation{{1, 1, 0, 0, 0, 0, 0, 0}});
    // The log keeps growing over both updates, so only its last entry tells about the latest one.
    // The first update does not affect the second, as the evaluation overwrites the weights.
    EXPECT_EQ(log.calls.back(), "estimate");

    // neff = 1 / (0.6^2 + 0.4^2) = 1.92 < 2: resampled.
    filter->update(&control, FilterObservation{{3, 2, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(log.calls.back(), "resample");
}

struct NormalizeCase {
    std::vector<double> weights;
    // Passed to normalize() as it stands, so it must be the sum of the weights in the row.
    double weightSum;
    double neff;
};

TEST_F(ParticleFilterTest, NormalizeDividesByTheSumAndReturnsTheEffectiveSampleSize) {
    const std::vector<NormalizeCase> cases = {
        {{3, 3, 3, 3, 3}, 15, 5},
        {{0, 0, 2, 0}, 2, 1},
        {{1, 1, 1, 2}, 5, 25.0 / 7},
        // Weights that already sum to 1 keep their values.
        {{0.5, 0.25, 0.25}, 1, 1 / (0.25 + 2 * 0.0625)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.neff);
        // The weights enter through the initializer, because normalize() is called here without an
        // update that would assign them.
        const auto filter = makeFilter(static_cast<uint32_t>(c.weights.size()), c.weights);
        // For {1, 1, 1, 2} with sum 5 the squares are 3 * 0.04 + 0.16 = 0.28, and 1 / 0.28 is
        // 25/7. Rounding in the sum of squares calls for a tolerance here.
        EXPECT_DOUBLE_EQ(filter->normalize(c.weightSum), c.neff);
        for (std::size_t i = 0; i < c.weights.size(); ++i) {
            // Exact equality asks for a plain division of each weight; multiplying by 1 / sum
            // could differ in the last bit.
            EXPECT_EQ(filter->getParticles()[i].weight, c.weights[i] / c.weightSum);
        }
    }
}

// With a sum of 0 each weight becomes 0 / 0, which is NaN. Normalisation lets that pass, and the
// weighted average is the step that throws.
TEST_F(ParticleFilterTest, ZeroEvaluationSumEndsInTheEstimationsNaNFailure) {
    const auto filter = makeFilter(3);
    setAllComponents(*filter);
    filter->setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<FilterState>>());
    const FilterControl control{0};
    try {
        filter->update(&control, FilterObservation{{0, 0, 0}});
        FAIL() << "no exception";
    } catch (const Orvel::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  messageOf("State Orvel::ParticleFilterEstimationWeightedAverage<State>::"
                            "estimate(std::vector<Orvel::Particle<State> >&) [with State = "
                            "FilterState]",
                            "the sum of particle weights is NaN!"));
    }
    // The failed update is not rolled back: the particles keep their NaN weights.
    for (const auto& p : filter->getParticles()) EXPECT_TRUE(std::isnan(p.weight));
    // The weighted average writes nothing to the log, and the missing "resample" shows that the
    // exception ended the update before that step.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"transition", "evaluation"}));
}

TEST_F(ParticleFilterTest, UpdateWithoutResamplingCopiesNoParticle) {
    const auto filter = makeFilter(100);
    setAllComponents(*filter);
    const FilterControl control{1};
    // Equal weights give neff = 100, far above the default limit of 100 * 0.25 = 25, so no
    // resampling takes place.
    const FilterObservation observation{std::vector<double>(100, 1.0)};
    // Remembers the buffer, so the test also notices if the update swaps in another vector.
    const auto* storage = filter->getParticles().data();

    // Reset only after the filter is built, so copies made during construction do not count.
    FilterState::copies = 0;
    filter->update(&control, observation);

    // This covers the returned estimate too: the state has to travel from the estimation to the
    // caller without a copy.
    EXPECT_EQ(FilterState::copies, 0);
    EXPECT_EQ(filter->getParticles().data(), storage);
    EXPECT_EQ(log.calls.back(), "estimate");
}

TEST_F(ParticleFilterTest, OwnsItsComponentsAndReplacesThem) {
    // The flags live outside the inner block because the destructors write to them when the filter
    // goes away at its end.
    bool firstDestroyed = false;
    bool secondDestroyed = false;
    {
        const auto filter = makeFilter(1);
        auto first = std::make_unique<TestTransition>(&log, &firstDestroyed);
        auto* firstRaw = first.get();
        filter->setTransition(std::move(first));
        EXPECT_EQ(filter->getTransition(), firstRaw);

        auto second = std::make_unique<TestTransition>(&log, &secondDestroyed);
        auto* secondRaw = second.get();
        filter->setTransition(std::move(second));
        // The old component is destroyed as soon as it is replaced, not only together with the
        // filter.
        EXPECT_TRUE(firstDestroyed);
        EXPECT_FALSE(secondDestroyed);
        EXPECT_EQ(dynamic_cast<TestTransition*>(filter->getTransition()), secondRaw);
    }
    // The filter is gone at this point and has taken its current component with it.
    EXPECT_TRUE(secondDestroyed);
}

} // namespace
