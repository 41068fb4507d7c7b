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
// Moving after the resampling keeps the moved particles' weights equal to
// their neighbours', and the next update's evaluation judges them first.
// Reproducible: every draw comes from a std::mt19937_64 seeded with the
// constructor's seed, through the platform-independent draws of SeededDraws.h.

#include "Orvel/math/distribution/SeededDraws.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterResampling.h"
#include "app/building/MyGridNode.h"
#include "app/filter/MyTransition.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridPoint.h"

#include <cstddef>
#include <cstdint>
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
            if (Orvel::drawUnit(gen) >= rate) continue;
            const bool up = Orvel::drawBelow(gen, 2) == 0;
            if (change(p.state, up)) ++moved;
        }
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

    bool change(MyState& s, bool up) const {
        std::size_t storey = heights_cm.size();
        for (std::size_t i = 0; i < heights_cm.size(); ++i)
            if (heights_cm[i] == s.pCur.z) storey = i;
        if (storey == heights_cm.size()) return false;
        if (storey == 0) up = true;
        if (storey + 1 == heights_cm.size()) up = false;
        const float z_cm = heights_cm[up ? storey + 1 : storey - 1];
        const MyGridNode* node = grid.getNodePtrFor(GridPoint(s.pCur.x, s.pCur.y, z_cm));
        if (node == nullptr) return false;
        const Point3 pos = static_cast<Point3>(*node);
        s.hPa += (s.pCur.z - pos.z) / 100.0f * hPaPerM;
        s.pCur = pos;
        s.pOld = pos;
        s.walkState.node = node;
        return true;
    }
};
