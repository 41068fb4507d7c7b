#pragma once

// Random-particle recovery: wraps the filter's resampling and, after every
// resampling, places a share of the particles anew, uniformly over the grid's
// nodes with uniform headings, so that a cloud that has lost the walker can
// find him again. Injection follows resampling, not every update, because
// only then is the set equally weighted and a fresh particle can join it with
// the same weight 1/N as the others; with the evaluation's threshold of 1 the
// filter resamples in every update whose weights differ.
//
// Two ways to set the share:
// - fixed: the same share at every resampling;
// - adaptive: min(max share, collapse) with the collapse of a
//   MyLikelihoodAverages that wraps the filter's evaluation, max(0, 1 -
//   short-term / long-term mean likelihood), as augmented Monte Carlo
//   localisation does (S. Thrun, W. Burgard, D. Fox: Probabilistic Robotics,
//   MIT Press 2005, chapter 8, Augmented_MCL): nothing while the likelihood
//   holds its level, more the further it falls.
//
// round(share × N) particles are replaced, chosen uniformly without
// replacement over the set (the inner scheme may leave copies sorted by their
// originals). A fresh particle stands on its node with pOld = pCur and keeps
// the pressure reference of the particle it replaces: its pressure value is
// that particle's plus the change the height difference implies, hPaPerM
// as in the transition, so the barometer judges it by the storey it
// now stands on.
//
// Reproducible: every choice comes from a std::mt19937_64 seeded with the
// constructor's seed, through the platform-independent draws of SeededDraws.h.

#include "Orvel/math/distribution/SeededDraws.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterResampling.h"
#include "app/building/MyGridNode.h"
#include "app/filter/MyLikelihoodAverages.h"
#include "app/filter/MyTransition.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"
#include "positioning/geo/Angle.h"
#include "positioning/geo/Heading.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkState.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class MyRecovery : public Orvel::ParticleFilterResampling<MyState> {
public:
    using Resampling = Orvel::ParticleFilterResampling<MyState>;

    // A fixed share in [0, 1]. `inner` must not be null; `grid` must have
    // nodes, be frozen and outlive the recovery.
    MyRecovery(std::unique_ptr<Resampling> inner, const Grid<MyGridNode>& grid, const double share,
               const uint64_t seed)
        : MyRecovery(std::move(inner), grid, share, nullptr, seed) {}

    // Up to `maxShare` in [0, 1], as the likelihood collapses by `averages`,
    // which must wrap the filter's evaluation and outlive the recovery.
    MyRecovery(std::unique_ptr<Resampling> inner, const Grid<MyGridNode>& grid, const double maxShare,
               const MyLikelihoodAverages& averages, const uint64_t seed)
        : MyRecovery(std::move(inner), grid, maxShare, &averages, seed) {}

    void resample(std::vector<Orvel::Particle<MyState>>& particles) override {
        inner->resample(particles);
        const std::size_t n = particles.size();
        const double fraction = currentShare();
        std::size_t remaining =
            std::min(n, static_cast<std::size_t>(fraction * static_cast<double>(n) + 0.5));
        injected = remaining;
        // Selection sampling: particle i is replaced with the probability
        // remaining / (n - i), which picks exactly `remaining` of n uniformly.
        for (std::size_t i = 0; i < n && remaining > 0; ++i) {
            if (Orvel::drawBelow(gen, n - i) >= remaining) continue;
            placeAnew(particles[i].state);
            --remaining;
        }
    }

    // The share the next resampling replaces.
    // hPa per metre, falling as the particle climbs, as in the transition.
    float hPaPerM = MyTransition::DEFINED_HPA_PER_M;

    double currentShare() const { return averages ? std::min(share, averages->collapse()) : share; }

    // How many particles the last resampling replaced.
    std::size_t getInjected() const { return injected; }

private:
    std::unique_ptr<Resampling> inner;
    const Grid<MyGridNode>& grid;
    double share;
    const MyLikelihoodAverages* averages;
    Orvel::SeededEngine gen;
    std::size_t injected = 0;

    MyRecovery(std::unique_ptr<Resampling> inner, const Grid<MyGridNode>& grid, const double share,
               const MyLikelihoodAverages* averages, const uint64_t seed)
        : inner(std::move(inner)), grid(grid), share(share), averages(averages), gen(seed) {
        Assert::isNotNull(this->inner.get(), "the recovery needs a resampling scheme to wrap");
        Assert::isTrue(grid.getNumNodes() > 0, "the grid has no nodes to place fresh particles on");
        Assert::isTrue(share >= 0 && share <= 1, "the recovery share must lie in [0, 1]");
    }

    void placeAnew(MyState& s) {
        const MyGridNode& node =
            grid[static_cast<int>(Orvel::drawBelow(gen, static_cast<uint64_t>(grid.getNumNodes())))];
        const Point3 pos = static_cast<Point3>(node);
        s.hPa += (s.pCur.z - pos.z) / 100.0f * hPaPerM;
        s.pCur = pos;
        s.pOld = pos;
        // a newcomer descends from no particle of the previous update
        s.parent = MyState::NO_PARENT;
        // Rounding to float may reach 2π itself, which is heading 0.
        const float rad = static_cast<float>(Orvel::drawUnit(gen) * Angle::TWO_PI);
        s.walkState = GridWalkState<MyGridNode>(&node, Heading(rad < Angle::TWO_PI_F ? rad : 0.0f));
    }
};
