#pragma once

// A radio-informed start: wraps the filter's evaluation and, at the first
// WiFi scan that at least `minMatches` of the site's fingerprints match,
// draws every particle anew around the matched fingerprints before the
// update is scored. Until that scan the particles stay where the initializer
// placed them (uniformly over the grid): a walk that starts out of every
// fingerprint's reach is not pulled anywhere. With startWithin, a scan later
// than that after the first update places nothing: by then the filter may
// have found the walker, and drawing every particle anew would lose him.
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
// not leave the filter without a particle near the walker. A particle keeps its heading and its pressure
// value: a particle drawn onto another storey stands for a walker who has been there all along, not for one
// who just climbed, so the barometer, which judges the pressure change since the start, must not count the
// move against it. All weights become equal, so a carried weight of the old cloud does not survive into the
// new one.
//
// Re-localisation (relocateWhile): at every later scan that matches enough fingerprints, a share of the
// particles is drawn around its matches the same way, min(maxShare, (collapse − from) / (1 − from)) once the
// collapse of a MyLikelihoodAverages around the inner evaluation (how far the recent mean likelihood fell
// below its long-run level) exceeds `from`, so that a cloud that lost the walker is re-seeded where the
// radio hears him, and a cloud that explains the observations is left alone. The collapse of a cloud that
// keeps the walker wanders too, as the evidence of one scan is better or worse than the run's; `from`
// keeps that wander from re-seeding it. A re-seeded particle takes the weight of the particle it
// replaces, so the weights' sum is kept. This is sensor resetting (S. Lenser, M. Veloso: Sensor resetting
// localization for poorly modelled mobile robots, ICRA 2000) with the fingerprints as the sensor.
//
// Reproducible: the draws come from a std::mt19937_64 seeded with the
// constructor's seed, through the platform-independent draws of SeededDraws.h.

#include "Orvel/math/distribution/SeededDraws.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "app/building/MyGridNode.h"
#include "app/filter/MyLikelihoodAverages.h"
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
#include <optional>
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

    // Only a scan within `within_ms` of the first update's log time may place the particles; a later one
    // would throw away a cloud that has found the walker by then. 0: any scan.
    void startWithin(const uint64_t within_ms) { this->within_ms = within_ms; }

    // Re-seeds up to `maxShare` in [0, 1] of the particles at every later matching scan, as `averages`
    // report a collapse; `averages` must lie inside this evaluation's chain and outlive it. With
    // `startToo` false there is no start: the initializer's cloud counts as placed.
    void relocateWhile(const MyLikelihoodAverages& averages, const double maxShare,
                       const bool startToo = true, const double from = 0) {
        Assert::isTrue(maxShare >= 0 && maxShare <= 1, "the re-localisation's share must lie in [0, 1]");
        Assert::isTrue(from >= 0 && from < 1, "the re-localisation's collapse threshold must lie in [0, 1)");
        relocation = &averages;
        relocateShare = maxShare;
        relocateFrom = from;
        if (!startToo) placed = true;
    }

    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        relocated = 0;
        if (!firstUpdate_ms) firstUpdate_ms = obs.latestSensorDataTS;
        if (!placed && within_ms > 0 && obs.latestSensorDataTS > *firstUpdate_ms + within_ms) placed = true;
        if (!obs.wifi.entries.empty() && (!placed || relocation != nullptr)) {
            matcher.nextObservation(obs.wifi);
            if (matcher.matches().size() >= minMatches) {
                if (!placed) {
                    place(particles, share, true);
                    placed = true;
                } else if (const double s = std::min(relocateShare, (relocation->collapse() - relocateFrom) /
                                                                        (1.0 - relocateFrom));
                           s > 0) {
                    relocated = place(particles, s, false);
                }
            }
        }
        return inner->evaluation(particles, obs);
    }

    // How many particles this update's scan re-seeded (0 at the start itself).
    std::size_t getRelocated() const { return relocated; }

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
    uint64_t within_ms = 0;
    std::optional<uint64_t> firstUpdate_ms;
    const MyLikelihoodAverages* relocation = nullptr;
    double relocateShare = 0;
    double relocateFrom = 0;
    std::size_t relocated = 0;

    // Draws round(fraction × n) particles around the matches; `equalWeights` gives every particle the
    // same weight. Returns how many were drawn.
    std::size_t place(std::vector<Orvel::Particle<MyState>>& particles, const double fraction,
                      const bool equalWeights) {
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
        if (!(total > 0) || !std::isfinite(total)) return 0;

        const std::size_t n = particles.size();
        const double weight = 1.0 / static_cast<double>(n);
        const std::size_t drawn =
            std::min(n, static_cast<std::size_t>(fraction * static_cast<double>(n) + 0.5));
        std::size_t remaining = drawn;
        for (std::size_t i = 0; i < n; ++i) {
            Orvel::Particle<MyState>& p = particles[i];
            if (equalWeights) p.weight = weight;
            // Selection sampling, as in the recovery: exactly `remaining` of the n, uniformly.
            if (remaining == 0 || Orvel::drawBelow(gen, n - i) >= remaining) continue;
            --remaining;
            const double u = Orvel::drawUnit(gen) * total;
            const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), u);
            const int idx = static_cast<int>(std::min<std::ptrdiff_t>(it - cumulative.begin(), numNodes - 1));
            const MyGridNode& node = grid[idx];
            MyState& s = p.state;
            const Point3 pos = static_cast<Point3>(node);
            s.pCur = pos;
            s.pOld = pos;
            s.parent = MyState::NO_PARENT;
            s.walkState = GridWalkState<MyGridNode>(&node, s.walkState.heading);
        }
        return drawn;
    }
};
