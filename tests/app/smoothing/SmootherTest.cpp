// The offline smoother over the filter's genealogy, on hand-made runs of the
// particle filter whose truth is known: where the smoothed estimates move,
// that a lag of 0 is the filter, and that ancestry survives resampling.

#include "app/smoothing/Smoother.h"
#include "Orvel/math/filter/particles/ParticleFilter.h"
#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyControl.h"
#include "app/particles/MyState.h"
#include "app/smoothing/RecordingEstimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;
using Filter = Orvel::ParticleFilter<MyState, MyControl, MyObservation>;

// A hand-made run: where every slot stands and what it weighs in each update
// (counted from 1), and which slot each slot copies when the update resamples.
struct Script {
    size_t particles = 0;
    int updates = 0;
    std::function<Point3(int update, size_t slot, const MyState& before)> position;
    std::function<double(int update, const MyState& now)> weight;
    // Empty: the defined multinomial resampling.
    std::function<uint32_t(int update, size_t slot)> copyOf;
};

class Placing : public Orvel::ParticleFilterInitializer<MyState> {
public:
    void initialize(Particles&) override {}
};

class Moving : public Orvel::ParticleFilterTransition<MyState, MyControl> {
public:
    explicit Moving(const Script& s) : script(s) {}
    void transition(Particles& particles, const MyControl*) override {
        ++update;
        for (size_t i = 0; i < particles.size(); ++i)
            particles[i].state.pCur = script.position(update, i, particles[i].state);
    }
    const Script& script;
    int update = 0;
};

class Weighing : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    explicit Weighing(const Script& s, const Moving& m) : script(s), moving(m) {}
    double evaluation(Particles& particles, const MyObservation&) override {
        double sum = 0;
        for (Orvel::Particle<MyState>& p : particles) {
            p.weight = script.weight(moving.update, p.state);
            sum += p.weight;
        }
        return sum;
    }
    const Script& script;
    const Moving& moving;
};

// Copies whole particles by the script's map, as any resampling does.
class Copying : public Orvel::ParticleFilterResampling<MyState> {
public:
    explicit Copying(const Script& s, const Moving& m) : script(s), moving(m) {}
    void resample(Particles& particles) override {
        const Particles before = particles;
        for (size_t j = 0; j < particles.size(); ++j) {
            particles[j] = before[script.copyOf(moving.update, j)];
            particles[j].weight = 1.0 / static_cast<double>(particles.size());
        }
    }
    const Script& script;
    const Moving& moving;
};

struct SmoothedRun {
    std::vector<Point3> filter;
    // Index u - 1 holds the smoothed estimate of update u.
    std::vector<Point3> smoothed;
    // The update whose recording settled each estimate; 0 for those of finish().
    std::vector<int> settledAt;
};

SmoothedRun run(const Script& script, const Method::SmoothingSettings& settings) {
    Filter pf(static_cast<uint32_t>(script.particles), std::make_unique<Placing>());
    auto moving = std::make_unique<Moving>(script);
    const Moving& m = *moving;
    pf.setTransition(std::move(moving));
    pf.setEvaluation(std::make_unique<Weighing>(script, m));
    if (script.copyOf) {
        pf.setResampling(std::make_unique<Copying>(script, m));
    } else {
        pf.setResampling(std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>());
    }
    pf.setNEffThreshold(1.0);
    Smoother smoother(settings);
    pf.setEstimation(std::make_unique<RecordingEstimation>(
        std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>(), smoother));

    SmoothedRun r;
    r.smoothed.resize(static_cast<size_t>(script.updates));
    r.settledAt.resize(static_cast<size_t>(script.updates), -1);
    const auto take = [&](const std::vector<SmoothedEstimate>& estimates, const int at) {
        for (const SmoothedEstimate& e : estimates) {
            EXPECT_EQ(r.settledAt.at(static_cast<size_t>(e.update - 1)), -1)
                << "update " << e.update << " twice";
            r.smoothed.at(static_cast<size_t>(e.update - 1)) = e.pos;
            r.settledAt.at(static_cast<size_t>(e.update - 1)) = at;
        }
    };
    const MyControl ctrl;
    const MyObservation obs;
    for (int u = 1; u <= script.updates; ++u) {
        r.filter.push_back(pf.update(&ctrl, obs).pCur);
        take(smoother.takeSettled(), u);
    }
    take(smoother.finish(), 0);
    for (int u = 1; u <= script.updates; ++u)
        EXPECT_NE(r.settledAt[static_cast<size_t>(u - 1)], -1) << "no estimate for update " << u;
    return r;
}

Method::SmoothingSettings fixedLag(const uint32_t lag) {
    return {Method::Smoothing::FixedLag, lag};
}

Method::SmoothingSettings forwardBackward() {
    return {Method::Smoothing::ForwardBackward, 10};
}

// Two hypotheses, four particles each, 10 m apart in y and walking 1 m along
// x per update with equal evidence, until update 4 rules out the one at y = 10 m.
Script twoHypotheses() {
    Script s;
    s.particles = 8;
    s.updates = 7;
    s.position = [](const int update, const size_t slot, const MyState& before) {
        if (update == 1) return Point3(static_cast<float>(20 * (slot % 4)), slot < 4 ? 0.0f : 1000.0f, 0);
        return before.pCur + Point3(100, 0, 0);
    };
    s.weight = [](const int update, const MyState& now) {
        return update == 4 && now.pCur.y > 500 ? 0.0 : 1.0;
    };
    // Systematic resampling with the offset one half, worked out for these
    // weights: equal ones keep every slot, those of update 4 copy each of the
    // surviving four twice.
    s.copyOf = [](const int update, const size_t slot) {
        return static_cast<uint32_t>(update == 4 ? slot / 2 : slot);
    };
    return s;
}

TEST(Smoother, laterEvidenceMovesTheSmoothedEstimatesOfEarlierUpdatesToTheSurvivingHypothesis) {
    struct Case {
        const char* name;
        Method::SmoothingSettings settings;
        // Updates 1 .. 3 whose smoothed estimate reaches the evidence of update 4.
        std::vector<int> moved;
    };
    for (const Case& c :
         {Case{"lag 0", fixedLag(0), {}}, Case{"lag 1", fixedLag(1), {3}}, Case{"lag 2", fixedLag(2), {2, 3}},
          Case{"lag 5", fixedLag(5), {1, 2, 3}}, Case{"forward-backward", forwardBackward(), {1, 2, 3}}}) {
        SCOPED_TRACE(c.name);
        const SmoothedRun r = run(twoHypotheses(), c.settings);
        for (int u = 1; u <= 7; ++u) {
            const size_t i = static_cast<size_t>(u - 1);
            // The filter estimate stays between the hypotheses until the evidence.
            EXPECT_FLOAT_EQ(r.filter[i].y, u < 4 ? 500.0f : 0.0f) << u;
            const bool moved = u >= 4 || std::find(c.moved.begin(), c.moved.end(), u) != c.moved.end();
            EXPECT_FLOAT_EQ(r.smoothed[i].y, moved ? 0.0f : 500.0f) << u;
            // Along x both hypotheses agree: 0.3 m + 1 m per update.
            EXPECT_FLOAT_EQ(r.smoothed[i].x, 30.0f + 100.0f * static_cast<float>(u - 1)) << u;
        }
    }
}

TEST(Smoother, aFixedLagSettlesEachUpdateLaterByTheLagAndTheLastOnesAtTheEnd) {
    for (const uint32_t lag : {0u, 2u, 6u, 7u, 100u}) {
        SCOPED_TRACE(lag);
        const SmoothedRun r = run(twoHypotheses(), fixedLag(lag));
        for (int u = 1; u <= 7; ++u) {
            const int due = u + static_cast<int>(lag);
            EXPECT_EQ(r.settledAt[static_cast<size_t>(u - 1)], due <= 7 ? due : 0) << u;
        }
    }
    const SmoothedRun fb = run(twoHypotheses(), forwardBackward());
    for (const int at : fb.settledAt) EXPECT_EQ(at, 0);
}

// Random positions and weights with the defined multinomial resampling.
Script randomRun(const uint32_t seed) {
    Script s;
    s.particles = 300;
    s.updates = 25;
    auto gen = std::make_shared<std::mt19937>(seed);
    s.position = [gen](int, size_t, const MyState& before) {
        std::uniform_real_distribution<float> step(-150.0f, 150.0f);
        return before.pCur + Point3(step(*gen), step(*gen), step(*gen) / 10);
    };
    s.weight = [gen](int, const MyState&) { return std::exponential_distribution<double>(1.0)(*gen); };
    return s;
}

TEST(Smoother, aLagOf0IsTheFilterEstimateToTheBit) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        const SmoothedRun r = run(randomRun(seed), fixedLag(0));
        for (size_t i = 0; i < r.filter.size(); ++i) {
            EXPECT_EQ(r.smoothed[i].x, r.filter[i].x) << seed << " " << i;
            EXPECT_EQ(r.smoothed[i].y, r.filter[i].y) << seed << " " << i;
            EXPECT_EQ(r.smoothed[i].z, r.filter[i].z) << seed << " " << i;
        }
    }
}

TEST(Smoother, aLagBeyondTheRunIsTheForwardBackwardPassAndOnlyTheLastUpdateIsTheFilter) {
    const SmoothedRun fb = run(randomRun(7), forwardBackward());
    const SmoothedRun longLag = run(randomRun(7), fixedLag(1000));
    const SmoothedRun lag3 = run(randomRun(7), fixedLag(3));
    int differFromFilter = 0;
    for (size_t i = 0; i < fb.filter.size(); ++i) {
        EXPECT_EQ(longLag.smoothed[i], fb.smoothed[i]) << i;
        differFromFilter += fb.smoothed[i] == fb.filter[i] ? 0 : 1;
    }
    EXPECT_EQ(fb.smoothed.back(), fb.filter.back());
    EXPECT_EQ(differFromFilter, static_cast<int>(fb.filter.size()) - 1);
    // The last three updates of a lag of 3 take theirs from the final history as well.
    for (size_t i = fb.filter.size() - 3; i < fb.filter.size(); ++i)
        EXPECT_EQ(lag3.smoothed[i], fb.smoothed[i]);
    EXPECT_NE(lag3.smoothed.front(), fb.smoothed.front());
}

// Every slot stands at (slot, update), all weight is on one slot, and each
// resampling copies slots by a random map: the smoothed estimate of update t
// is then where the heavy slot's ancestor stood at t.
TEST(Smoother, tracesEachLineageThroughEveryResampling) {
    const size_t n = 12;
    const int updates = 9;
    std::mt19937 gen(42);
    std::uniform_int_distribution<uint32_t> anySlot(0, n - 1);
    std::vector<std::vector<uint32_t>> maps(updates + 1, std::vector<uint32_t>(n));
    for (std::vector<uint32_t>& m : maps)
        for (uint32_t& from : m) from = anySlot(gen);

    for (const uint32_t heavy : {0u, 5u, 11u}) {
        Script s;
        s.particles = n;
        s.updates = updates;
        s.position = [](const int update, const size_t slot, const MyState&) {
            return Point3(static_cast<float>(slot), static_cast<float>(update), 0);
        };
        // The slot a particle stands on after the transition is its x.
        s.weight = [heavy](int, const MyState& now) { return now.pCur.x == heavy ? 1.0 : 0.0; };
        s.copyOf = [&maps](const int update, const size_t slot) { return maps[update][slot]; };

        for (const uint32_t lag : {1u, 3u, 1000u}) {
            SCOPED_TRACE(testing::Message() << "heavy slot " << heavy << ", lag " << lag);
            const SmoothedRun r = run(s, fixedLag(lag));
            for (int t = 1; t <= updates; ++t) {
                // Brute force: from the heavy slot of the update that settles t, back through the maps.
                const int from = std::min(updates, t + static_cast<int>(lag));
                uint32_t slot = heavy;
                for (int k = from; k > t; --k) slot = maps[k - 1][slot];
                EXPECT_EQ(r.smoothed[t - 1], Point3(static_cast<float>(slot), static_cast<float>(t), 0)) << t;
            }
        }
    }
}

// The defined multinomial resampling with random weights. Every slot stands
// at (slot, update), so the position a slot carries into the next transition
// tells which slot resampling copied into it.
TEST(Smoother, followsTheCopiesOfTheDefinedResampling) {
    const size_t n = 40;
    const int updates = 12;
    std::vector<std::vector<uint32_t>> copiedFrom(updates + 1, std::vector<uint32_t>(n));
    std::vector<std::vector<double>> weights(updates + 1, std::vector<double>(n));
    auto gen = std::make_shared<std::mt19937>(3);
    Script s;
    s.particles = n;
    s.updates = updates;
    s.position = [&copiedFrom](const int update, const size_t slot, const MyState& before) {
        copiedFrom[update - 1][slot] = static_cast<uint32_t>(before.pCur.x);
        return Point3(static_cast<float>(slot), static_cast<float>(update), 0);
    };
    s.weight = [&weights, gen](const int update, const MyState& now) {
        const double w = std::exponential_distribution<double>(1.0)(*gen);
        weights[update][static_cast<size_t>(now.pCur.x)] = w;
        return w;
    };

    for (const Method::SmoothingSettings settings : {fixedLag(4), forwardBackward()}) {
        const SmoothedRun r = run(s, settings);
        int distinct = 0;
        for (int t = 1; t <= updates; ++t) {
            const int from =
                settings.kind == Method::Smoothing::FixedLag ? std::min(updates, t + 4) : updates;
            double sum = 0;
            double weightSum = 0;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t slot = i;
                for (int k = from; k > t; --k) slot = copiedFrom[k - 1][slot];
                sum += weights[from][i] * slot;
                weightSum += weights[from][i];
            }
            EXPECT_NEAR(r.smoothed[t - 1].x, sum / weightSum, 1e-4) << t;
            EXPECT_NEAR(r.smoothed[t - 1].y, t, 1e-4) << t;
            distinct += std::abs(r.smoothed[t - 1].x - r.filter[t - 1].x) > 0.1f ? 1 : 0;
        }
        // Not the filter's estimates over again.
        EXPECT_GT(distinct, updates / 2);
    }
}

// Records a set directly, its parents as given.
void record(Smoother& s, const std::vector<Point3>& pos, const std::vector<double>& w,
            const std::vector<uint32_t>& parent) {
    Particles p(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
        p[i].state.pCur = pos[i];
        p[i].weight = w[i];
        p[i].state.parent = parent[i];
    }
    s.record(p);
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].state.parent, i) << "stamped slot";
}

TEST(Smoother, aParticleWithoutAncestorCountsForNoEarlierUpdate) {
    constexpr uint32_t NONE = MyState::NO_PARENT;
    struct Case {
        const char* name;
        std::vector<uint32_t> parents;
        float y;
    };
    // Update 1: one particle at y = 0, one at y = 10 m, equally weighted.
    // Update 2 weighs its first slot 1, its second 3.
    for (const Case& c :
         {Case{"both descend", {0, 1}, 750}, Case{"both from the second", {1, 1}, 1000},
          Case{"the second placed anew", {0, NONE}, 0}, Case{"a slot beyond the earlier set", {7, 1}, 1000},
          // None descends: the update keeps its own filter estimate.
          Case{"both placed anew", {NONE, NONE}, 500}}) {
        SCOPED_TRACE(c.name);
        Smoother s(forwardBackward());
        record(s, {Point3(0, 0, 0), Point3(0, 1000, 0)}, {0.5, 0.5}, {NONE, NONE});
        record(s, {Point3(0, 0, 0), Point3(0, 0, 0)}, {0.25, 0.75}, c.parents);
        const std::vector<SmoothedEstimate> e = s.finish();
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].update, 1);
        EXPECT_FLOAT_EQ(e[0].pos.y, c.y);
    }
}

TEST(Smoother, aFixedLagHoldsOnlyLagPlusOneUpdatesTheWholeHistoryIsHeldForForwardBackward) {
    Smoother lag3(fixedLag(3));
    Smoother fb(forwardBackward());
    for (int u = 1; u <= 20; ++u) {
        for (Smoother* s : {&lag3, &fb}) record(*s, {Point3(static_cast<float>(u), 0, 0)}, {1.0}, {0});
        EXPECT_EQ(lag3.getHeldUpdates(), static_cast<size_t>(std::min(u, 4)));
        EXPECT_EQ(fb.getHeldUpdates(), static_cast<size_t>(u));
        const std::vector<SmoothedEstimate> settled = lag3.takeSettled();
        ASSERT_EQ(settled.size(), u > 3 ? 1u : 0u) << u;
        if (u > 3) {
            EXPECT_EQ(settled[0].update, u - 3);
            EXPECT_EQ(settled[0].pos, Point3(static_cast<float>(u - 3), 0, 0));
        }
        EXPECT_TRUE(fb.takeSettled().empty());
    }
    std::vector<int> last;
    for (const SmoothedEstimate& e : lag3.finish()) last.push_back(e.update);
    EXPECT_EQ(last, (std::vector<int>{18, 19, 20}));
    EXPECT_EQ(fb.finish().size(), 20u);
    EXPECT_TRUE(fb.finish().empty());
    EXPECT_EQ(lag3.getRecordedUpdates(), 20);
}

TEST(Smoother, describesItselfAndRefusesToSmoothWithSmoothingOff) {
    EXPECT_EQ(Smoother(fixedLag(10)).describe(), "fixed lag of 10 updates");
    EXPECT_EQ(Smoother(fixedLag(1)).describe(), "fixed lag of 1 update");
    EXPECT_EQ(Smoother(forwardBackward()).describe(), "forward-backward over the whole history");
    EXPECT_THROW(Smoother(Method::SmoothingSettings{}), std::logic_error);
}

} // namespace
