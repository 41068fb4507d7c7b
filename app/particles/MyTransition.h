#pragma once

// The filter's motion step: every particle walks over the grid by the
// control's distance and heading change, remembers where it stood, and
// updates the pressure change its height change implies. All motion noise
// comes from the walker; particles always stand on grid nodes.

#include "Orvel/math/distribution/NormalDistribution.h"
#include "Orvel/math/distribution/UniformDistribution.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterTransition.h"
#include "app/MyGridNode.h"
#include "app/particles/MyControl.h"
#include "app/particles/MyState.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalk.h"

#include <cstdint>
#include <vector>

class MyTransition : public Orvel::ParticleFilterTransition<MyState, MyControl> {
public:
    // Owned by the evaluation; both must outlive the transition.
    Grid<MyGridNode>& grid;
    GridWalk<MyGridNode>& walker;

    // Seeded at construction; the motion step draws from none of them. They
    // are built here once because each carries several kilobytes of state.
    Orvel::UniformDistribution distWalkStop;
    Orvel::NormalDistribution distWalkPerSec;
    Orvel::NormalDistribution distStop;
    Orvel::NormalDistribution distBaro;

    // Log time of the current update, ms; 0 until first set.
    uint64_t ts;

    // Time since the previous update, ms; 0 until two updates have been timed.
    uint64_t deltaMS;

    MyTransition(Grid<MyGridNode>& grid, GridWalk<MyGridNode>& walker)
        : grid(grid), walker(walker), distWalkStop(0.0, 1.0), distWalkPerSec(1.0, 0.3), distStop(0.0, 0.1),
          distBaro(0.3, 0.05), ts(0), deltaMS(0) {
        distWalkStop.setSeed(1234);
        distWalkPerSec.setSeed(1234);
        distStop.setSeed(1234);
        distBaro.setSeed(5678);
    }

    // Called before every update with the update's log time, ms.
    void setCurrentTime(const uint64_t ts) {
        if (this->ts == 0) {
            this->ts = ts;
            deltaMS = 0;
        } else {
            deltaMS = ts - this->ts;
            this->ts = ts;
        }
    }

    void transition(std::vector<Orvel::Particle<MyState>>& particles, const MyControl* control) override {
        for (Orvel::Particle<MyState>& p : particles) {
            MyState& s = p.state;
            s.pOld = s.pCur;
            s.walkState =
                walker.getDestination(grid, s.walkState, control->walked_m, control->headingChange_rad);
            s.pCur = static_cast<Point3>(*s.walkState.node);
            // 0.105 hPa per metre: the pressure falls as the particle climbs.
            const float change_hPa = (s.pOld.z - s.pCur.z) / 100.0f * 0.105f;
            s.hPa += change_hPa;
        }
    }
};
