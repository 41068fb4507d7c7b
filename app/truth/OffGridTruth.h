#pragma once

// A walk's truth that lies off the walkable grid: the filter's particles
// stand on the grid, so no estimate comes nearer to such a truth than the
// grid does, and every error measured against it holds that distance. It
// shows a truth placed in the wrong frame (another origin, another site) or
// a walk that starts outside the building, which would otherwise only show
// as large errors; it is told as a warning, not refused, since a truth of a
// few points outside may still be the walk's.

#include "app/truth/TimedPath.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridDistances.h"

#include <optional>
#include <string>

struct OffGridTruth {
    // Farther than this from every grid node is off the grid: a reference
    // point of the shipped walks stands within 15 cm of a node.
    static constexpr double MAX_cm = 200;

    double time_ms = 0;
    Point3 position;
    double distance_cm = 0;

    // The first point of `path` farther than MAX_cm from every node of
    // `grid`; none when all are near the grid.
    template <typename T>
    static std::optional<OffGridTruth> first(const Grid<T>& grid, const TimedPath& path) {
        const GridDistances<T> distances(grid);
        for (size_t i = 0; i < path.size(); ++i) {
            const double d = distances.nearest(path.positions()[i]).distance_cm;
            if (d > MAX_cm) return OffGridTruth{path.times()[i], path.positions()[i], d};
        }
        return std::nullopt;
    }

    // "the truth of WALK lies off the walkable grid: ..." for the warning.
    std::string describe(const std::string& walk) const;
};
