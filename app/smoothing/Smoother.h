#pragma once

// Offline smoothing over the particle filter's history: an evaluation that
// replays a whole recording may use later evidence for an earlier estimate.
//
// The smoother follows the genealogy of the particles, the smoother that
// stores the past states of every particle in Kitagawa, "Monte Carlo filter
// and smoother for non-Gaussian nonlinear state space models", J. Comput.
// Graph. Stat. 5(1), 1996, and the path-space approximation with its
// fixed-lag variant in Doucet & Johansen, "A tutorial on particle filtering
// and smoothing: fifteen years later", 2009: each particle of update s
// descends through resampling from one particle of every earlier update, and
// the particles of s, weighted by the weights of s, at their ancestors'
// positions of update t, are a sample of where the walker stood at t given
// the evidence up to s.
//
// - Fixed lag L: the estimate of update t is the weighted mean at t of the
//   ancestors of the particles of update t + L, weighted by the weights of
//   t + L. It is known once update t + L is recorded; the last L updates of a
//   run take theirs from the final history (with the lags that remain). L = 0
//   is the weighted mean of each update's own particles, to the bit the
//   estimate of the defined weighted-average estimator.
// - Forward-backward: one backward pass over the whole history at the end of
//   the run, with the weights of the last update, for every update.
//
// Cost: recording an update is O(N) for N particles; settling a fixed-lag
// estimate traces N lineages L steps back, O(N·L); the final pass is O(N·H)
// for the H updates held. Memory: positions (12 bytes) and parent slots
// (4 bytes) of every held update, plus the newest update's weights (8 bytes
// per particle): the genealogy needs no older weights. Fixed lag holds
// L + 1 updates (7500 particles, L = 10: 1.3 MB); forward-backward holds
// them all (7500 particles, 250 updates: 30 MB).
//
// Known limit of the genealogy: frequent resampling lets the lineages
// coalesce, so far back from s all particles share a few ancestors and the
// estimate rests on few distinct positions. A moderate fixed lag keeps the
// benefit of the later evidence without that degeneracy. A forward-filtering
// backward-smoothing reweighting would avoid it but needs the transition
// density of the grid walk, which has no closed form, at O(N²) per update.
//
// Ancestry: after recording an update the smoother stamps every particle's
// state with its slot (MyState::parent); resampling copies whole states, so
// at the next update each state names the slot it was drawn from. A state
// that carries MyState::NO_PARENT or a slot outside the previous set has no
// ancestor there: its weight counts for no earlier update. An update that no
// weighted particle of the later update descends from keeps the weighted mean
// of its own particles.

#include "Orvel/math/filter/particles/Particle.h"
#include "app/method/Method.h"
#include "app/particles/MyState.h"
#include "positioning/geo/Point3.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The smoothed position of one update, cm; `update` counts from 1 like the replay's updates.
struct SmoothedEstimate {
    int update = 0;
    Point3 pos;
};

class Smoother {
public:
    // The kind must not be Off: a run without smoothing has no smoother.
    explicit Smoother(const Method::SmoothingSettings& settings)
        : lag(settings.kind == Method::Smoothing::FixedLag ? std::optional<uint32_t>(settings.lag_updates)
                                                           : std::nullopt) {
        if (settings.kind == Method::Smoothing::Off)
            throw std::logic_error("a smoother needs smoothing.kind fixed_lag or forward_backward");
    }

    // Records the normalised particle set of the next update, before any
    // resampling of that update, then stamps each particle's slot into its
    // state (see above).
    void record(std::vector<Orvel::Particle<MyState>>& particles) {
        Update u;
        if (lag && history.size() == static_cast<uint64_t>(*lag) + 1) {
            // Reuses the oldest update's storage, which the lag no longer needs.
            u = std::move(history.front());
            history.pop_front();
        }
        const size_t n = particles.size();
        u.pos.resize(n);
        u.parent.resize(n);
        weights.resize(n);
        for (size_t i = 0; i < n; ++i) {
            u.pos[i] = particles[i].state.pCur;
            u.parent[i] = particles[i].state.parent;
            weights[i] = particles[i].weight;
            particles[i].state.parent = static_cast<uint32_t>(i);
        }
        history.push_back(std::move(u));
        ++recorded;
        Update& newest = history.back();
        // Unknown (NaN) only if no particle carries weight, which the filter refuses anyway.
        newest.own = weightedMean(newest.pos, identity(n)).value_or(Point3(NAN, NAN, NAN));

        // With L + 1 updates held, the front one is update recorded - L; after
        // finish() it may have its estimate already.
        if (lag && static_cast<uint64_t>(recorded) > *lag &&
            recorded - static_cast<int>(*lag) > settledThrough) {
            settledThrough = recorded - static_cast<int>(*lag);
            settled.push_back({settledThrough, traceTo(0)});
        }
    }

    // The estimates settled since the last call, oldest first; each is handed out once.
    std::vector<SmoothedEstimate> takeSettled() { return std::exchange(settled, {}); }

    // At the end of the run, oldest first: the estimates settled but not yet
    // taken, then those of every update still open, from the final history
    // in one backward pass with the newest weights.
    std::vector<SmoothedEstimate> finish() {
        std::vector<SmoothedEstimate> rest;
        if (!history.empty()) {
            const int oldestHeld = recorded - static_cast<int>(history.size()) + 1;
            std::vector<uint32_t> anc = identity(history.back().pos.size());
            for (size_t k = history.size(); k-- > 0;) {
                const int update = oldestHeld + static_cast<int>(k);
                if (update <= settledThrough) break;
                rest.push_back({update, meanOf(k, anc)});
                if (k > 0) stepBack(k, anc);
            }
        }
        std::vector<SmoothedEstimate> out = takeSettled();
        out.insert(out.end(), rest.rbegin(), rest.rend());
        settledThrough = recorded;
        return out;
    }

    // How the estimates were smoothed, for the summary.
    std::string describe() const {
        if (lag) return "fixed lag of " + std::to_string(*lag) + (*lag == 1 ? " update" : " updates");
        return "forward-backward over the whole history";
    }

    int getRecordedUpdates() const { return recorded; }

    // Updates whose particles are kept: at most lag + 1 for a fixed lag.
    size_t getHeldUpdates() const { return history.size(); }

private:
    static constexpr uint32_t NO_PARENT = MyState::NO_PARENT;

    struct Update {
        std::vector<Point3> pos;
        std::vector<uint32_t> parent;
        // The mean of the update's own particles with their own weights.
        Point3 own;
    };

    // None: forward-backward.
    std::optional<uint32_t> lag;

    // Oldest first; the back is the newest recorded update.
    std::deque<Update> history;
    // Weights of the newest update's particles.
    std::vector<double> weights;
    int recorded = 0;
    // Every update up to this one has its estimate settled.
    int settledThrough = 0;
    std::vector<SmoothedEstimate> settled;

    static std::vector<uint32_t> identity(const size_t n) {
        std::vector<uint32_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint32_t>(i);
        return v;
    }

    // The smoothed estimate of held update k from the newest update's particles.
    Point3 traceTo(const size_t k) const {
        std::vector<uint32_t> anc = identity(history.back().pos.size());
        for (size_t j = history.size() - 1; j > k; --j) stepBack(j, anc);
        return meanOf(k, anc);
    }

    // Moves each lineage from held update k to update k - 1.
    void stepBack(const size_t k, std::vector<uint32_t>& anc) const {
        const std::vector<uint32_t>& parent = history[k].parent;
        const size_t earlier = history[k - 1].pos.size();
        for (uint32_t& a : anc) {
            if (a == NO_PARENT) continue;
            const uint32_t p = parent[a];
            a = p < earlier ? p : NO_PARENT;
        }
    }

    Point3 meanOf(const size_t k, const std::vector<uint32_t>& anc) const {
        const std::optional<Point3> mean = weightedMean(history[k].pos, anc);
        return mean ? *mean : history[k].own;
    }

    // The mean of pos[anc[i]] weighted by the newest weights[i], in the
    // weighted-average estimator's single-precision steps, so that with every
    // lineage its own ancestor the result is the filter's estimate exactly.
    // None when no weight reaches `pos`.
    std::optional<Point3> weightedMean(const std::vector<Point3>& pos,
                                       const std::vector<uint32_t>& anc) const {
        Point3 sum;
        double weightSum = 0;
        bool reached = false;
        for (size_t i = 0; i < anc.size(); ++i) {
            if (anc[i] == NO_PARENT) continue;
            Point3 p = pos[anc[i]];
            p *= static_cast<float>(weights[i]);
            sum += p;
            weightSum += weights[i];
            reached = true;
        }
        if (!reached || weightSum == 0) return std::nullopt;
        sum /= static_cast<float>(weightSum);
        return sum;
    }
};
