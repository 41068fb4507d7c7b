#pragma once

// Storey changes the grid does not join: wraps the filter's resampling and,
// after every resampling, moves each particle with the chance `rate` straight
// up or down (either with the same chance, the only one at the top or the
// bottom) to the node at its plan position on the next storey, where there is
// one; a particle on stairs, or above a place the other storey does not
// cover, stays. A site whose drawing misses stairwells or lifts leaves the
// walker no way between storeys but this one: the barometer then weights the
// moved particles by the storey they now stand on, as the moved particle's
// pressure value follows its height (hPaPerM, as in the transition), so that
// a pressure change the walker's storey change caused is followed by the
// cloud and one it did not cause sends the movers back to zero weight.
//
// Led by a storey vote (storeyVote: the storey the evidence of the update
// just scored votes for, or -1 for none), the change also recovers a cloud
// that has left the walker's storey altogether, which no evidence by storey
// can move: whenever the voted storey holds less than `recoverBelow` of the
// particles, each particle elsewhere moves with the chance `recoverShare`
// straight to the node at its plan position on the voted storey. Such a
// particle keeps its pressure value: it stands for a walker who has been on
// the voted storey all along, so the barometer, which judges the pressure
// change since the start, must not weigh the move as a climb (it would undo
// every recovery from a storey the cloud settled on in the first seconds).
//
// Led by the barometer (followPressure), where the site says its storeys are
// joined at places its drawing does not show, a particle moves to another
// storey when the gap between the observed pressure change and its own
// pressure value departs from the cloud's gap by more than half the pressure
// of the next storey's height (hPaPerM × the height difference); of the
// storeys in that direction with a node at its plan position, it moves to
// the one whose height explains most of the departure, so that a storey
// without floor there (a mezzanine) is passed over. The cloud's gap
// is taken whenever the observed pressure has held steady over the last
// `window_s` seconds (changed by less than a quarter of the lowest storey's
// pressure) and kept while it changes: the slow drift of the weather, and an
// offset the cloud already lives with, move nobody, and a particle that took
// drawn stairs, or has already followed, departs by nothing. The chance
// grows with the share of the departure the move explains, from 0 at half
// the next storey's pressure to `rate` at a whole one (for the next storey:
// 2 × departure / its pressure - 1, clamped to [0, 1], times `rate`): the
// particle changes storey only once the pressure says the walker is nearer
// the next floor than his own, and, with a rate below 1, the cloud crosses
// over in the updates that follow as the climb completes, so a storey change
// takes the time the pressure takes to change, not one update. Until then
// the particle walks on its storey with the walker's steps: the unknown
// stair's plan is taken to be the particle's own walk. Nothing moves before
// the first observed pressure or on stairs. With `onlyStill`, a particle
// follows only while no update of the window counted a step: a lift, which
// moves the walker up without moving him on the plan.
//
// Moving after the resampling keeps the moved particles' weights equal to
// their neighbours', and the next update's evaluation judges them first.
// Reproducible: every draw comes from a std::mt19937_64 seeded with the
// constructor's seed, through the platform-independent draws of SeededDraws.h.

#include "Orvel/math/distribution/SeededDraws.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterResampling.h"
#include "app/building/MyGridNode.h"
#include "app/filter/MyPressureWatch.h"
#include "app/filter/MyTransition.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridPoint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class MyStoreyChange : public Orvel::ParticleFilterResampling<MyState> {
public:
    using Resampling = Orvel::ParticleFilterResampling<MyState>;

    // `inner` must not be null; `grid` must be frozen and outlive the
    // change; `heights_cm` are the storeys' floor heights from the lowest up;
    // `rate` lies in [0, 1].
    MyStoreyChange(std::unique_ptr<Resampling> inner, const Grid<MyGridNode>& grid,
                   std::vector<float> heights_cm, const double rate, const uint64_t seed)
        : inner(std::move(inner)), grid(grid), heights_cm(std::move(heights_cm)), rate(rate), gen(seed) {
        Assert::isNotNull(this->inner.get(), "the storey change needs a resampling scheme to wrap");
        Assert::isTrue(rate >= 0 && rate <= 1, "the storey change rate must lie in [0, 1]");
    }

    // hPa per metre, falling as the particle climbs, as in the transition.
    float hPaPerM = MyTransition::DEFINED_HPA_PER_M;

    void resample(std::vector<Orvel::Particle<MyState>>& particles) override {
        inner->resample(particles);
        moved = 0;
        if (heights_cm.size() < 2) return;
        for (Orvel::Particle<MyState>& p : particles) {
            if (rate == 0 || Orvel::drawUnit(gen) >= rate) continue;
            const bool up = Orvel::drawBelow(gen, 2) == 0;
            const std::size_t from = storeyOf(p.state);
            if (from == heights_cm.size()) continue;
            const std::size_t to = from == 0                       ? 1
                                   : from + 1 == heights_cm.size() ? from - 1
                                   : up                            ? from + 1
                                                                   : from - 1;
            if (moveTo(p.state, to)) ++moved;
        }
        if (pressure) follow(particles);
        if (storeyVote) recover(particles);
    }

    struct Follow {
        // the highest chance per resampling, in (0, 1]
        double rate = 0;
        // above 0
        double window_s = 10;
        bool onlyStill = false;
    };

    // Storey changes led by the pressure `moment` gives after each update.
    void followPressure(std::function<MyPressureWatch::Moment()> moment, const Follow& how) {
        Assert::isTrue(how.rate > 0 && how.rate <= 1, "the storey following's rate must lie in (0, 1]");
        Assert::isTrue(how.window_s > 0, "the storey following's window must be longer than 0 s");
        pressure = std::move(moment);
        following = how;
    }

    // Recovery towards the storey `vote` names after each update; `below` and
    // `share` lie in [0, 1].
    void recoverTowards(std::function<int()> vote, const double below, const double share) {
        Assert::isTrue(below >= 0 && below <= 1 && share >= 0 && share <= 1,
                       "the storey recovery's share and threshold must lie in [0, 1]");
        storeyVote = std::move(vote);
        recoverBelow = below;
        recoverShare = share;
    }

    // How many particles the last resampling moved to another storey.
    std::size_t getMoved() const { return moved; }

private:
    std::unique_ptr<Resampling> inner;
    const Grid<MyGridNode>& grid;
    std::vector<float> heights_cm;
    double rate;
    Orvel::SeededEngine gen;
    std::size_t moved = 0;

    // One update's observed pressure change, and whether a step was counted.
    struct Sample {
        uint64_t ts = 0;
        double observed_hPa = 0;
        bool stepped = false;
    };
    std::function<MyPressureWatch::Moment()> pressure;
    Follow following;
    std::deque<Sample> history;
    // the cloud's mean gap to the observed pressure when it last held steady
    double reference_hPa = 0;
    bool referenced = false;

    std::function<int()> storeyVote;
    double recoverBelow = 0;
    double recoverShare = 0;

    // The storey whose floor height the particle stands at; heights_cm.size() on stairs.
    std::size_t storeyOf(const MyState& s) const {
        for (std::size_t i = 0; i < heights_cm.size(); ++i)
            if (heights_cm[i] == s.pCur.z) return i;
        return heights_cm.size();
    }

    void follow(std::vector<Orvel::Particle<MyState>>& particles) {
        const MyPressureWatch::Moment now = pressure();
        if (!now.hPa || particles.empty()) return;
        history.push_back({now.ts, *now.hPa, now.stepped});
        const double window_ms = following.window_s * 1000;
        // keeps the newest sample at or before the window's start
        while (history.size() > 2 && static_cast<double>(now.ts - history[1].ts) >= window_ms)
            history.pop_front();
        double cloud = 0;
        for (const Orvel::Particle<MyState>& p : particles) cloud += p.state.hPa;
        const double cloudGap = *now.hPa - cloud / static_cast<double>(particles.size());
        if (!referenced || std::abs(*now.hPa - history.front().observed_hPa) < steadyBelow_hPa()) {
            reference_hPa = cloudGap;
            referenced = true;
        }
        if (following.onlyStill) {
            for (std::size_t i = 1; i < history.size(); ++i)
                if (history[i].stepped) return;
        }
        for (Orvel::Particle<MyState>& p : particles) {
            const std::size_t from = storeyOf(p.state);
            if (from == heights_cm.size()) continue;
            // below 0: the walker climbed more than the particle
            const double departure = *now.hPa - p.state.hPa - reference_hPa;
            const bool up = departure < 0;
            // the storey in the departure's direction whose height explains most of it
            std::size_t to = from;
            double left = std::abs(departure);
            double shift = 0;
            for (std::size_t t = from; up ? t + 1 < heights_cm.size() : t > 0;) {
                t = up ? t + 1 : t - 1;
                const double tShift = (heights_cm[from] - heights_cm[t]) / 100.0 * hPaPerM;
                const double tLeft = std::abs(departure - tShift);
                if (tLeft < left &&
                    grid.getNodePtrFor(GridPoint(p.state.pCur.x, p.state.pCur.y, heights_cm[t]))) {
                    to = t;
                    left = tLeft;
                    shift = tShift;
                }
            }
            if (to == from) continue;
            const double chance =
                following.rate * std::clamp((std::abs(departure) - left) / std::abs(shift), 0.0, 1.0);
            if (chance > 0 && Orvel::drawUnit(gen) < chance && moveTo(p.state, to)) ++moved;
        }
    }

    // A quarter of the pressure of the lowest storey height.
    double steadyBelow_hPa() const {
        float lowest = heights_cm[1] - heights_cm[0];
        for (std::size_t i = 2; i < heights_cm.size(); ++i)
            lowest = std::min(lowest, heights_cm[i] - heights_cm[i - 1]);
        return lowest / 100.0 * hPaPerM / 4;
    }

    void recover(std::vector<Orvel::Particle<MyState>>& particles) {
        const int vote = storeyVote();
        if (vote < 0 || static_cast<std::size_t>(vote) >= heights_cm.size() || particles.empty()) return;
        const std::size_t voted = static_cast<std::size_t>(vote);
        std::size_t there = 0;
        for (const Orvel::Particle<MyState>& p : particles) there += storeyOf(p.state) == voted;
        if (static_cast<double>(there) >= recoverBelow * static_cast<double>(particles.size())) return;
        for (Orvel::Particle<MyState>& p : particles) {
            const std::size_t from = storeyOf(p.state);
            if (from == voted || from == heights_cm.size()) continue;
            if (Orvel::drawUnit(gen) < recoverShare && moveTo(p.state, voted, false)) ++moved;
        }
    }

    bool moveTo(MyState& s, const std::size_t storey, const bool climbed = true) const {
        const MyGridNode* node = grid.getNodePtrFor(GridPoint(s.pCur.x, s.pCur.y, heights_cm[storey]));
        if (node == nullptr) return false;
        const Point3 pos = static_cast<Point3>(*node);
        if (climbed) s.hPa += (s.pCur.z - pos.z) / 100.0f * hPaPerM;
        s.pCur = pos;
        s.pOld = pos;
        s.walkState.node = node;
        return true;
    }
};
