#pragma once

// The filter's initial placement: the particles are spread uniformly over
// every node of the walkable grid, each with a heading. The node choice uses
// an engine local to the call with a fixed seed, so every initialisation of
// the same grid picks the same nodes in the same order; the headings are
// uniform and continue the process-wide sequence of Heading::rnd.
//
// Two settings vary this. A seed other than 0 seeds the node choice and the
// headings from engines of their own (Orvel::Seeds), local to the call as the
// node choice is, so different seeds start different clouds and the same seed
// the same one whatever else the process drew. Headings around a mean, set
// once the walk's first compass azimuth is known, start every particle
// roughly in the walker's direction instead of in any direction.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterInitializer.h"
#include "Orvel/math/random/Seeds.h"
#include "app/building/MyGridNode.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"
#include "positioning/geo/Angle.h"
#include "positioning/geo/Heading.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

class MyInitializer : public Orvel::ParticleFilterInitializer<MyState> {
public:
    // Stream numbers of the engines for Orvel::Seeds.
    static constexpr uint32_t STREAM_NODES = 11;
    static constexpr uint32_t STREAM_UNIFORM_HEADINGS = 12;
    static constexpr uint32_t STREAM_HEADING_SPREAD = 13;

    // Fixed seeds: the node choice's; Heading::rnd's; the spread's, whose
    // headings are not part of the defined evaluation.
    static constexpr uint32_t NODES_SEED = 1;
    static constexpr uint32_t UNIFORM_HEADINGS_SEED = 1234;
    static constexpr uint32_t HEADING_SPREAD_SEED = 4321;

    // Must be complete and frozen: the particles point at its nodes.
    Grid<MyGridNode>& grid;

    // A start pose given at construction; the uniform placement does not use it.
    int x_cm = 0;
    int y_cm = 0;
    int z_cm = 0;
    int heading = 0;

    explicit MyInitializer(Grid<MyGridNode>& grid) : grid(grid) {}

    // The defined evaluation's constructor, kept for its API: the pose is
    // stored and, as there, not used.
    MyInitializer(Grid<MyGridNode>& grid, const int x_cm, const int y_cm, const int z_cm, const int heading)
        : grid(grid), x_cm(x_cm), y_cm(y_cm), z_cm(z_cm), heading(heading) {}

    // 0: the defined engines.
    void setSeed(const uint64_t s) { seed = s; }
    uint64_t getSeed() const { return seed; }

    // From now on every initialisation draws the headings from a normal
    // distribution around the plan heading mean_rad with sigma_rad, wrapped
    // into [0, 2π). sigma_rad must be finite and not negative.
    void setHeadingsAround(const double mean_rad, const double sigma_rad) {
        Assert::isTrue(std::isfinite(mean_rad), "the mean initial heading must be finite");
        Assert::isTrue(std::isfinite(sigma_rad) && sigma_rad >= 0,
                       "the initial headings' sigma must be finite and >= 0");
        spread = Spread{mean_rad, sigma_rad};
    }

    void setUniformHeadings() { spread.reset(); }

    // From now on every initialisation places every particle on `node`, a
    // node of the grid, instead of spreading them; the headings stay as set.
    void placeAllOn(const MyGridNode& node) { only = &node; }

    // Sets the state of every particle; the weights are left alone.
    void initialize(std::vector<Orvel::Particle<MyState>>& particles) override {
        Assert::isTrue(grid.getNumNodes() > 0, "the grid has no nodes to place the particles on");

        // std::minstd_rand: multiplier 48271, modulus 2147483647.
        std::minstd_rand gen(Orvel::Seeds::minstd(seed, NODES_SEED, STREAM_NODES));
        std::uniform_int_distribution<int> dist(0, grid.getNumNodes() - 1);

        std::minstd_rand headingGen(
            Orvel::Seeds::minstd(seed, spread ? HEADING_SPREAD_SEED : UNIFORM_HEADINGS_SEED,
                                 spread ? STREAM_HEADING_SPREAD : STREAM_UNIFORM_HEADINGS));
        // Heading::rnd's range.
        std::uniform_real_distribution<float> uniformHeading(0.0f, Angle::TWO_PI_F);
        std::normal_distribution<double> spreadHeading(0.0, 1.0);

        for (Orvel::Particle<MyState>& p : particles) {
            const MyGridNode& node = only != nullptr ? *only : grid[dist(gen)];
            p.state.pCur = static_cast<Point3>(node);
            p.state.walkState.node = &node;
            p.state.pOld = p.state.pCur;
            if (spread) {
                p.state.walkState.heading =
                    wrapped(spread->mean_rad + spread->sigma_rad * spreadHeading(headingGen));
            } else if (seed == 0) {
                p.state.walkState.heading = Heading::rnd();
            } else {
                p.state.walkState.heading = Heading(uniformHeading(headingGen));
            }
            p.state.hPa = 0;
        }
    }

private:
    struct Spread {
        double mean_rad;
        double sigma_rad;
    };

    uint64_t seed = 0;
    std::optional<Spread> spread;
    const MyGridNode* only = nullptr;

    // The direction rad, as a heading in [0, 2π).
    static Heading wrapped(const double rad) {
        double r = std::fmod(rad, Angle::TWO_PI);
        if (r < 0) r += Angle::TWO_PI;
        const float f = static_cast<float>(r);
        // Rounding to single precision may reach 2π itself.
        return Heading(f < Angle::TWO_PI_F ? f : 0.0f);
    }
};
