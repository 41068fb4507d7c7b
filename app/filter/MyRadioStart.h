#pragma once

// A radio-informed start: wraps the filter's evaluation and, at the first
// WiFi scan that at least `minMatches` of the site's fingerprints match,
// draws every particle anew around the matched fingerprints before the
// update is scored. Until that scan the particles stay where the initializer
// placed them (uniformly over the grid): a walk that starts out of every
// fingerprint's reach is not pulled anywhere.
//
// The matches are those of FingerprintEvaluation (its neighbours, distance
// limit and missing level). A grid node is drawn with the probability
//
//   Σ w_k exp(-h_k² / 2σ²) exp(-dz_k² / 2 (1 m)²)
//
// with w_k the weight of match k, h_k and dz_k the node's horizontal and
// vertical distance to fingerprint k, σ = sigma_m: the fingerprint model's
// own score without its floor, so the particles land only on walkable nodes,
// on the storeys of the fingerprints, and the more the better a fingerprint
// matches. Only a share of the particles, chosen uniformly, is drawn so; the
// others stay where they were, so that a scan matched to the wrong place does
// not leave the filter without a particle near the walker. A particle keeps its heading, and its pressure
// value follows its height change as in the recovery; all weights become equal, so a carried weight of the
// old cloud does not survive into the new one.
//
// Reproducible: the draws come from a std::mt19937_64 seeded with the
// constructor's seed, through the platform-independent draws of SeededDraws.h.

#include "Orvel/math/distribution/SeededDraws.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "app/building/MyGridNode.h"
#include "app/filter/MyTransition.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyState.h"
#include "app/radio/fingerprints/FingerprintEvaluation.h"
#include "app/site/Fingerprint.h"
#include "positioning/Assertions.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkState.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class MyRadioStart : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    using Evaluation = Orvel::ParticleFilterEvaluation<MyState, MyObservation>;

    // `inner` must not be null; `grid` must have nodes, be frozen and outlive
    // the start, as must `fingerprints`, which must not be empty.
    MyRadioStart(std::unique_ptr<Evaluation> inner, const Grid<MyGridNode>& grid,
                 const std::vector<Fingerprint>& fingerprints, const FingerprintEvaluation::Model& matching,
                 const uint32_t minMatches, const double sigma_m, const uint64_t seed,
                 const double share = 1.0)
        : inner(std::move(inner)), grid(grid), fingerprints(fingerprints), minMatches(minMatches),
          sigma_m(sigma_m), share(share), gen(seed) {
        Assert::isNotNull(this->inner.get(), "the radio start needs an evaluation to wrap");
        Assert::isTrue(grid.getNumNodes() > 0, "the grid has no nodes to place the particles on");
        Assert::isTrue(!fingerprints.empty(), "the radio start needs fingerprints");
        Assert::isTrue(minMatches >= 1, "the radio start needs at least one match");
        Assert::isTrue(std::isfinite(sigma_m) && sigma_m > 0, "the radio start's sigma must be above 0");
        Assert::isTrue(share >= 0 && share <= 1, "the radio start's share must lie in [0, 1]");
        matcher.model = matching;
        matcher.setFingerprints(fingerprints);
    }

    // hPa per metre, falling as the particle climbs, as in the transition.
    float hPaPerM = MyTransition::DEFINED_HPA_PER_M;

    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        if (!placed && !obs.wifi.entries.empty()) {
            matcher.nextObservation(obs.wifi);
            if (matcher.matches().size() >= minMatches) {
                place(particles);
                placed = true;
            }
        }
        return inner->evaluation(particles, obs);
    }

    // Whether a scan has placed the particles yet.
    bool hasPlaced() const { return placed; }

    // The matches of the scan that placed them.
    const std::vector<FingerprintEvaluation::Match>& placedBy() const { return matcher.matches(); }

    const Evaluation& getInner() const { return *inner; }

private:
    std::unique_ptr<Evaluation> inner;
    const Grid<MyGridNode>& grid;
    const std::vector<Fingerprint>& fingerprints;
    uint32_t minMatches;
    double sigma_m;
    double share;
    Orvel::SeededEngine gen;
    FingerprintEvaluation matcher;
    bool placed = false;

    void place(std::vector<Orvel::Particle<MyState>>& particles) {
        const int numNodes = grid.getNumNodes();
        const double twoSigma2_m2 = 2.0 * sigma_m * sigma_m;
        constexpr double twoVertical2_m2 =
            2.0 * FingerprintEvaluation::VERTICAL_SIGMA_m * FingerprintEvaluation::VERTICAL_SIGMA_m;
        std::vector<double> cumulative(static_cast<std::size_t>(numNodes));
        double total = 0;
        for (int i = 0; i < numNodes; ++i) {
            const MyGridNode& node = grid[i];
            double near = 0;
            for (const FingerprintEvaluation::Match& m : matcher.matches()) {
                const Fingerprint& fp = fingerprints[m.index];
                const double dx_m = (node.x_cm - fp.x_cm) / 100.0, dy_m = (node.y_cm - fp.y_cm) / 100.0;
                const double dz_m = (node.z_cm - fp.z_cm) / 100.0;
                near += m.weight *
                        std::exp(-(dx_m * dx_m + dy_m * dy_m) / twoSigma2_m2 - dz_m * dz_m / twoVertical2_m2);
            }
            total += near;
            cumulative[static_cast<std::size_t>(i)] = total;
        }
        // Fingerprints far from every walkable node (a grid that does not
        // cover them) would leave nothing to draw from: keep the cloud.
        if (!(total > 0) || !std::isfinite(total)) return;

        const std::size_t n = particles.size();
        const double weight = 1.0 / static_cast<double>(n);
        std::size_t remaining = std::min(n, static_cast<std::size_t>(share * static_cast<double>(n) + 0.5));
        for (std::size_t i = 0; i < n; ++i) {
            Orvel::Particle<MyState>& p = particles[i];
            p.weight = weight;
            // Selection sampling, as in the recovery: exactly `remaining` of the n, uniformly.
            if (remaining == 0 || Orvel::drawBelow(gen, n - i) >= remaining) continue;
            --remaining;
            const double u = Orvel::drawUnit(gen) * total;
            const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), u);
            const int idx = static_cast<int>(std::min<std::ptrdiff_t>(it - cumulative.begin(), numNodes - 1));
            const MyGridNode& node = grid[idx];
            MyState& s = p.state;
            const Point3 pos = static_cast<Point3>(node);
            s.hPa += (s.pCur.z - pos.z) / 100.0f * hPaPerM;
            s.pCur = pos;
            s.pOld = pos;
            s.parent = MyState::NO_PARENT;
            s.walkState = GridWalkState<MyGridNode>(&node, s.walkState.heading);
        }
    }
};
