#pragma once

// A start given for a moment of the log (--start X,Y,STOREY@TIME_MS): wraps the
// filter's evaluation and, in the first update at or after that log time,
// before it is scored, puts every particle on the given node. Until then the
// cloud is the method's own, spread as its initializer and motion make it, and
// it does not matter: a walk's figures are scored from its first reference
// point, the moment such a start names. A particle keeps its heading (the
// method's initial headings turned by every turn since) unless the start gives
// one, around which the headings are then drawn anew; it keeps its pressure
// value, which the barometer compares with the change since the log's first
// record, so the walker's storey changes before the start stay explained. All
// weights become equal.
//
// Reproducible: the headings come from a std::mt19937_64 seeded with the
// constructor's seed, through the platform-independent draws of SeededDraws.h.

#include "Orvel/math/distribution/SeededDraws.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "app/building/MyGridNode.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"
#include "positioning/geo/Angle.h"
#include "positioning/geo/Heading.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/walk/GridWalkState.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MyTimedStart : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    using Evaluation = Orvel::ParticleFilterEvaluation<MyState, MyObservation>;

    // Headings drawn around the one given, if any.
    struct Headings {
        double mean_rad = 0;
        double sigma_rad = 0;
    };

    // `inner` must not be null; `node` must outlive the start.
    MyTimedStart(std::unique_ptr<Evaluation> inner, const MyGridNode& node, const uint64_t time_ms,
                 std::optional<Headings> headings, const uint64_t seed)
        : inner(std::move(inner)), node(node), time_ms(time_ms), headings(headings), gen(seed) {
        Assert::isNotNull(this->inner.get(), "the timed start needs an evaluation to wrap");
    }

    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        if (!placed && obs.latestSensorDataTS >= time_ms) {
            place(particles);
            placed = true;
        }
        return inner->evaluation(particles, obs);
    }

    // Whether the start has placed the particles yet.
    bool hasPlaced() const { return placed; }

private:
    std::unique_ptr<Evaluation> inner;
    const MyGridNode& node;
    uint64_t time_ms;
    std::optional<Headings> headings;
    Orvel::SeededEngine gen;
    bool placed = false;

    void place(std::vector<Orvel::Particle<MyState>>& particles) {
        const double weight = 1.0 / static_cast<double>(particles.size());
        const Point3 pos = static_cast<Point3>(node);
        for (Orvel::Particle<MyState>& p : particles) {
            p.weight = weight;
            MyState& s = p.state;
            s.pCur = pos;
            s.pOld = pos;
            s.parent = MyState::NO_PARENT;
            Heading heading = s.walkState.heading;
            if (headings) {
                const double rad = std::fmod(
                    headings->mean_rad + headings->sigma_rad * Orvel::drawNormal(gen), Angle::TWO_PI);
                const float wrapped = static_cast<float>(rad < 0 ? rad + Angle::TWO_PI : rad);
                heading = Heading(wrapped < Angle::TWO_PI_F ? wrapped : 0.0f);
            }
            s.walkState = GridWalkState<MyGridNode>(&node, heading);
        }
    }
};
