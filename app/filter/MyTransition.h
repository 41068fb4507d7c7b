#pragma once

// The filter's motion step: every particle walks over the grid by the
// control's distance and heading change, remembers where it stood, and
// updates the pressure change its height change implies (hPaPerM). All motion noise
// comes from the walker; particles always stand on grid nodes.
//
// By default the particles walk one after the other and draw from the
// walker's engines, one sequence for the whole set. With particle streams
// every particle draws from a stream of its own, keyed by the run seed, the
// update and its index in the set, and the particles walk on the threads of
// an Orvel::Parallel: the results are the same for any number of threads.

#include "Orvel/math/distribution/NormalDistribution.h"
#include "Orvel/math/distribution/UniformDistribution.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterTransition.h"
#include "Orvel/math/random/Philox.h"
#include "Orvel/os/Parallel.h"
#include "app/building/MyGridNode.h"
#include "app/particles/MyControl.h"
#include "app/particles/MyState.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalk.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <cstdint>
#include <memory>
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

    // The pressure change per metre of height change, hPa; the pressure
    // falls as a particle climbs.
    static constexpr float DEFINED_HPA_PER_M = 0.105f;
    float hPaPerM = DEFINED_HPA_PER_M;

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

    // A transition that owns its walker, so that nothing else has to outlive it but the grid.
    MyTransition(Grid<MyGridNode>& grid, std::unique_ptr<GridWalkSimpleControl<MyGridNode>> ownWalker)
        : MyTransition(grid, *ownWalker) {
        ownedWalker = std::move(ownWalker);
    }

    // The walker it owns; null when it was handed one.
    GridWalkSimpleControl<MyGridNode>* ownWalker() const { return ownedWalker.get(); }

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

    // The purpose number of the walk's streams (Orvel::CounterStream).
    static constexpr uint32_t STREAM_WALK = 1;

    // From now on every particle draws from its own stream under `seed`,
    // walking with `streamWalker` (the transition's walker or one like it),
    // on the threads of `parallel`; both must outlive the transition.
    void useParticleStreams(GridWalkSimpleControl<MyGridNode>& streamWalker, const uint64_t seed,
                            const Orvel::Parallel& parallel) {
        streams = &streamWalker;
        streamSeed = seed;
        this->parallel = &parallel;
        scratch.resize(parallel.threads());
    }

    // Transitions done so far: the update number of the next one's streams.
    uint32_t getUpdates() const { return updates; }

    void transition(std::vector<Orvel::Particle<MyState>>& particles, const MyControl* control) override {
        const uint32_t update = updates++;
        if (streams == nullptr) {
            for (Orvel::Particle<MyState>& p : particles) {
                moveTo(p.state, walker.getDestination(grid, p.state.walkState, control->walked_m,
                                                      control->headingChange_rad));
            }
            return;
        }
        // The walker reads the grid's node plans once, before any thread walks.
        streams->prepare(grid);
        parallel->forRanges(
            particles.size(), PARTICLES_PER_RANGE,
            [&](const size_t begin, const size_t end, const unsigned thread) {
                Walker::Scratch& own = scratch[thread];
                for (size_t i = begin; i < end; ++i) {
                    Orvel::CounterStream stream(streamSeed, STREAM_WALK, update, static_cast<uint32_t>(i));
                    MyState& s = particles[i].state;
                    moveTo(s, streams->getDestination(grid, s.walkState, control->walked_m,
                                                      control->headingChange_rad, stream, own));
                }
            });
    }

private:
    std::unique_ptr<GridWalkSimpleControl<MyGridNode>> ownedWalker;

    using Walker = GridWalkSimpleControl<MyGridNode>;

    // A walk takes about a microsecond: ranges of fewer particles would cost
    // more to hand out than they save.
    static constexpr size_t PARTICLES_PER_RANGE = 64;

    void moveTo(MyState& s, const GridWalkState<MyGridNode>& destination) const {
        s.pOld = s.pCur;
        s.walkState = destination;
        s.pCur = static_cast<Point3>(*s.walkState.node);
        const float change_hPa = (s.pOld.z - s.pCur.z) / 100.0f * hPaPerM;
        s.hPa += change_hPa;
    }

    uint32_t updates = 0;
    Walker* streams = nullptr;
    uint64_t streamSeed = 0;
    const Orvel::Parallel* parallel = nullptr;
    std::vector<Walker::Scratch> scratch;
};
