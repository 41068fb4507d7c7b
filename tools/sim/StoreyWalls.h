#pragma once

// The building as a radio signal sees it: the storey heights and the wall
// segments of every storey, from the drawing. Signals lose strength through
// every wall between sender and phone and through every ceiling.

#include "positioning/geo/Line2.h"
#include "positioning/geo/Point3.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace sim {

class StoreyWalls {
public:
    struct Storey {
        float z_cm;
        std::vector<Line2> walls;
    };

    // Storeys in increasing height; at least one.
    explicit StoreyWalls(std::vector<Storey> storeys) : storeys(std::move(storeys)) {}

    size_t numStoreys() const { return storeys.size(); }
    float storeyHeight(const size_t storey) const { return storeys[storey].z_cm; }

    // The storey a height belongs to: the nearest one.
    size_t storeyAt(float z_cm) const;

    // The storey as a continuous number: 0.5 half-way up the stairs between
    // storeys 0 and 1; clamped to the lowest and highest storey.
    double levelAt(float z_cm) const;

    // Walls crossed by the plan line from a to b. Between storeys the signal
    // runs through both storeys' walls; the two counts are averaged.
    double wallsCrossed(const Point3& a, const Point3& b) const;

private:
    std::vector<Storey> storeys;

    static int crossings(const std::vector<Line2>& walls, const Line2& ray);
};

} // namespace sim
