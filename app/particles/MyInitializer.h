#pragma once

// The filter's initial placement: the particles are spread uniformly over
// every node of the walkable grid, each with a random heading. The node
// choice uses an engine local to the call with a fixed seed, so every
// initialisation of the same grid picks the same nodes in the same order; the
// headings continue the process-wide sequence of Heading::rnd.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterInitializer.h"
#include "app/MyGridNode.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"
#include "positioning/geo/Heading.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"

#include <random>
#include <vector>

class MyInitializer : public Orvel::ParticleFilterInitializer<MyState> {
public:
    // Must be complete and frozen: the particles point at its nodes.
    Grid<MyGridNode>& grid;

    // A start pose given at construction; the uniform placement does not use it.
    int x_cm;
    int y_cm;
    int z_cm;
    int heading;

    MyInitializer(Grid<MyGridNode>& grid, const int x_cm, const int y_cm, const int z_cm, const int heading)
        : grid(grid), x_cm(x_cm), y_cm(y_cm), z_cm(z_cm), heading(heading) {}

    // Sets the state of every particle; the weights are left alone.
    void initialize(std::vector<Orvel::Particle<MyState>>& particles) override {
        Assert::isTrue(grid.getNumNodes() > 0, "the grid has no nodes to place the particles on");

        // std::minstd_rand: multiplier 48271, modulus 2147483647.
        std::minstd_rand gen(1);
        std::uniform_int_distribution<int> dist(0, grid.getNumNodes() - 1);

        for (Orvel::Particle<MyState>& p : particles) {
            const MyGridNode& node = grid[dist(gen)];
            p.state.pCur = static_cast<Point3>(node);
            p.state.walkState.node = &node;
            p.state.pOld = p.state.pCur;
            p.state.walkState.heading = Heading::rnd();
            p.state.hPa = 0;
        }
    }
};
