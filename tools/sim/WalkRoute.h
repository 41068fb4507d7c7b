#pragma once

// The line a walker follows on one leg between two waypoints: a polyline in
// centimetres, measured in metres along its length. Stairs are the segments
// that rise steeply.

#include "positioning/geo/Point3.h"

#include <optional>
#include <vector>

namespace sim {

class WalkRoute {
public:
    WalkRoute() = default;

    // Consecutive points closer than 1 mm are merged.
    explicit WalkRoute(const std::vector<Point3>& points);

    const std::vector<Point3>& points() const { return pts; }

    double length_m() const { return cum_m.empty() ? 0.0 : cum_m.back(); }

    // Position after walking d_m from the start, clamped to both ends.
    Point3 at(double d_m) const;

    // Walking direction on the plan (radians counter-clockwise from +x) at
    // d_m; none where the route has no plan extent.
    std::optional<double> direction(double d_m) const;

    // Whether the walker is on stairs at d_m: the segment rises by more than
    // a fifth of its length.
    bool onStairs(double d_m) const;

private:
    std::vector<Point3> pts;
    std::vector<double> cum_m;

    static double dist_m(const Point3& a, const Point3& b);

    // The segment [i, i+1] that holds d_m; requires at least two points.
    size_t segmentAt(double d_m) const;
};

} // namespace sim
