/*
 * Checks MyLikelihoodAverages, a wrapper that hands on an inner evaluation's weights and sum while
 * it keeps a fast and a slow running average of the mean likelihood. FixedWeights is the inner
 * evaluation, so a test dictates the likelihoods. Watched gives it to the wrapper but keeps a
 * pointer, through which update sets the next likelihood before it evaluates. collapse compares
 * the averages: zero while the fast one is not below the slow one, otherwise one minus their
 * ratio.
 */
#include "app/filter/MyLikelihoodAverages.h"

#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

// Gives particle i the i-th of its weights, or all of them `likelihood`.
class FixedWeights : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    double likelihood = 1;
    std::vector<double> weights;
    int calls = 0;

    double evaluation(Particles& particles, const MyObservation&) override {
        ++calls;
        double sum = 0;
        for (std::size_t i = 0; i < particles.size(); ++i) {
            particles[i].weight = weights.empty() ? likelihood : weights[i];
            sum += particles[i].weight;
        }
        return sum;
    }
};

struct Watched {
    // Must stay declared before averages: members are initialised in this order, and fixed.get()
    // has to run before fixed is moved from. The pointer does not own, so it is good only while
    // averages lives.
    FixedWeights* inner;
    MyLikelihoodAverages averages;

    Watched(std::unique_ptr<FixedWeights> fixed, const double fast, const double slow)
        : inner(fixed.get()), averages(std::move(fixed), fast, slow) {}

    // One update whose particles all have the likelihood l.
    void update(Particles& particles, const double l) {
        inner->likelihood = l;
        averages.evaluation(particles, MyObservation{});
    }
};

TEST(MyLikelihoodAverages, PassesTheWeightsAndTheirSumThroughUnchanged) {
    auto fixed = std::make_unique<FixedWeights>();
    fixed->weights = {0.5, 0.25, 2.0, 0.0};
    Watched w(std::move(fixed), 0.1, 0.001);
    Particles particles(4);
    EXPECT_EQ(w.averages.evaluation(particles, MyObservation{}), 2.75);
    EXPECT_EQ(w.inner->calls, 1);
    EXPECT_EQ(particles[2].weight, 2.0);
    EXPECT_EQ(&w.averages.getInner(), w.inner);
    // The mean likelihood, not the sum.
    EXPECT_EQ(w.averages.getShortTerm(), 2.75 / 4);
}

TEST(MyLikelihoodAverages, StartAtTheFirstMeanAndMoveByTheirRates) {
    Watched w(std::make_unique<FixedWeights>(), 0.1, 0.001);
    Particles particles(10);
    EXPECT_EQ(w.averages.collapse(), 0.0);
    w.update(particles, 2.0);
    EXPECT_EQ(w.averages.getShortTerm(), 2.0);
    EXPECT_EQ(w.averages.getLongTerm(), 2.0);
    EXPECT_EQ(w.averages.collapse(), 0.0);
    w.update(particles, 1.0);
    // Each average moves by its rate times the gap to the new mean: 2 + 0.1 * (1 - 2) = 1.9 and 2
    // + 0.001 * (1 - 2) = 1.999.
    EXPECT_DOUBLE_EQ(w.averages.getShortTerm(), 1.9);
    EXPECT_DOUBLE_EQ(w.averages.getLongTerm(), 1.999);
    EXPECT_DOUBLE_EQ(w.averages.collapse(), 1 - 1.9 / 1.999);
}

TEST(MyLikelihoodAverages, ReportNoCollapseWhileTheLikelihoodHoldsOrRisesAndAGrowingOneWhenItFalls) {
    Watched w(std::make_unique<FixedWeights>(), 0.1, 0.001);
    Particles particles(100);
    for (int i = 0; i < 30; ++i) {
        w.update(particles, 1e-20);
        ASSERT_EQ(w.averages.collapse(), 0.0) << "steady, update " << i;
    }
    double last = 0;
    for (int i = 0; i < 10; ++i) {
        w.update(particles, 1e-24);
        ASSERT_GT(w.averages.collapse(), last) << "collapsed, update " << i;
        last = w.averages.collapse();
    }
    // Ten updates at almost nothing leave the fast average near 0.9^10 = 0.35 of the old level and
    // the slow one near 0.99, a collapse of about 0.65.
    EXPECT_GT(last, 0.6);
    // Back up and rising: the short-term average overtakes the long-term one
    // within a few updates and stays above it.
    int rising = 0;
    while (w.averages.collapse() > 0 && rising < 10) w.update(particles, 1e-20 * (1 + rising++));
    // A count of 10 would mean the loop gave up. The fast average climbs through about 0.41, 0.57
    // and 0.82 to 1.13 of the level, passing the slow one on the fourth update.
    EXPECT_LT(rising, 10);
    for (int i = 0; i < 30; ++i) {
        w.update(particles, 1e-20 * (1 + rising++));
        ASSERT_EQ(w.averages.collapse(), 0.0) << "rising, update " << i;
    }
}

TEST(MyLikelihoodAverages, AnUnusableSumLeavesTheAveragesAlone) {
    Watched w(std::make_unique<FixedWeights>(), 0.1, 0.001);
    Particles particles(4);
    w.update(particles, 0.5);
    // A second, different likelihood parts the averages, 0.475 and 0.49975, so a restart from a
    // single mean would show.
    w.update(particles, 0.25);
    const double shortTerm = w.averages.getShortTerm();
    const double longTerm = w.averages.getLongTerm();
    for (const double l :
         {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        w.update(particles, l);
        EXPECT_EQ(w.averages.getShortTerm(), shortTerm) << l;
        EXPECT_EQ(w.averages.getLongTerm(), longTerm) << l;
    }
}

TEST(MyLikelihoodAverages, RefusesRatesOutOfOrderAndNoEvaluation) {
    // These pairs break 0 < slow < fast or put fast above 1. NaN needs its own case, as ordered
    // comparisons with it are false.
    for (const auto& [fast, slow] : std::vector<std::pair<double, double>>{
             {0.1, 0.0}, {0.1, 0.1}, {0.001, 0.1}, {1.5, 0.1}, {std::nan(""), 0.1}, {0.1, -0.001}}) {
        SCOPED_TRACE(testing::Message() << fast << " " << slow);
        EXPECT_NE(thrown([&] {
                      MyLikelihoodAverages(std::make_unique<FixedWeights>(), fast, slow);
                  }).find("averaging rates"),
                  std::string::npos);
    }
    EXPECT_NE(thrown([] { MyLikelihoodAverages(nullptr, 0.1, 0.001); }).find("evaluation to watch"),
              std::string::npos);
}

} // namespace
