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
//
// A method may let every particle carry its own step scale and gyroscope
// bias (carry): the particle walks its scale times the control's distance and
// turns by the control's change less its bias times the interval, and both
// wander slowly from update to update. Walls and radio then weight the
// particles whose beliefs fit. Their draws come from streams of their own,
// so the walk draws exactly what it would without them.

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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// The motion a particle carries beside its place (MyState::stepScale and
// turnBias_radPerS): the prior each particle's values are drawn from at the
// first transition, and the spread they wander by. Default: carried by none.
struct MyCarriedMotion {
    // The step scale: N(1, step_scale_sigma) at first, then + N(0,
    // step_scale_walk) per step of step_length_m walked, kept within
    // [step_scale_min, step_scale_max].
    float step_scale_sigma = 0.0f;
    float step_scale_walk = 0.0f;
    float step_scale_min = 0.5f;
    float step_scale_max = 1.5f;
    float step_length_m = 0.71f;

    // The turn-rate bias, rad/s: N(0, turn_bias_sigma) at first, then + N(0,
    // turn_bias_walk) per square root of a minute.
    float turn_bias_sigma_radPerS = 0.0f;
    float turn_bias_walk_radPerS = 0.0f;

    // Keys the particles' streams.
    uint64_t seed = 0;

    bool carriesStepScale() const { return step_scale_sigma > 0 || step_scale_walk > 0; }
    bool carriesTurnBias() const { return turn_bias_sigma_radPerS > 0 || turn_bias_walk_radPerS > 0; }
};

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

    // The purpose number of the carried motion's streams.
    static constexpr uint32_t STREAM_CARRIED = 2;

    // From the next transition on every particle carries the motion `c` says.
    void carry(const MyCarriedMotion& c) {
        carried = c;
        carriedDrawn = false;
    }

    const MyCarriedMotion& carrying() const { return carried; }

    void transition(std::vector<Orvel::Particle<MyState>>& particles, const MyControl* control) override {
        const uint32_t update = updates++;
        const bool carries = carried.carriesStepScale() || carried.carriesTurnBias();
        if (streams == nullptr) {
            if (carries) {
                for (size_t i = 0; i < particles.size(); ++i) {
                    MyState& s = particles[i].state;
                    const MyControl own = carriedControl(s, *control, update, i);
                    moveTo(s, walker.getDestination(grid, s.walkState, own.walked_m, own.headingChange_rad));
                }
                carriedDrawn = true;
                return;
            }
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
                    const MyControl c = carries ? carriedControl(s, *control, update, i) : *control;
                    moveTo(s, streams->getDestination(grid, s.walkState, c.walked_m, c.headingChange_rad,
                                                      stream, own));
                }
            });
        carriedDrawn = carriedDrawn || carries;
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

    // Draws the particle's carried motion (its prior at the first transition
    // after carry, else its wander over this update) and returns the control
    // it walks with.
    MyControl carriedControl(MyState& s, const MyControl& control, const uint32_t update,
                             const size_t i) const {
        Orvel::CounterStream stream(carried.seed, STREAM_CARRIED, update, static_cast<uint32_t>(i));
        const float minutes = static_cast<float>(deltaMS) / 60000.0f;
        const float steps = control.walked_m / carried.step_length_m;
        MyControl own = control;
        if (carried.carriesStepScale()) {
            const float drawn = static_cast<float>(stream.normal());
            s.stepScale = carriedDrawn ? s.stepScale + carried.step_scale_walk * std::sqrt(steps) * drawn
                                       : 1.0f + carried.step_scale_sigma * drawn;
            s.stepScale = std::clamp(s.stepScale, carried.step_scale_min, carried.step_scale_max);
            own.walked_m = control.walked_m * s.stepScale;
        }
        if (carried.carriesTurnBias()) {
            const float drawn = static_cast<float>(stream.normal());
            s.turnBias_radPerS = carriedDrawn ? s.turnBias_radPerS + carried.turn_bias_walk_radPerS *
                                                                         std::sqrt(minutes) * drawn
                                              : carried.turn_bias_sigma_radPerS * drawn;
            own.headingChange_rad =
                control.headingChange_rad - s.turnBias_radPerS * static_cast<float>(deltaMS) / 1000.0f;
        }
        return own;
    }

    MyCarriedMotion carried;
    // Whether the particles hold their carried motion's prior draws.
    bool carriedDrawn = false;

    uint32_t updates = 0;
    Walker* streams = nullptr;
    uint64_t streamSeed = 0;
    const Orvel::Parallel* parallel = nullptr;
    std::vector<Walker::Scratch> scratch;
};
