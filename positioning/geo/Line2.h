#pragma once

// A segment on the plan, e.g. one wall of a storey or the edge where a flight
// of stairs begins.

#include "positioning/geo/Point2.h"

struct Line2 {
    Point2 p1;
    Point2 p2;

    constexpr Line2() = default;
    constexpr Line2(const float x1, const float y1, const float x2, const float y2)
        : p1(x1, y1), p2(x2, y2) {}
    constexpr Line2(const Point2& p1, const Point2& p2) : p1(p1), p2(p2) {}

    // Whether the two segments meet. End points count (segments that share
    // only an end point meet), but parallel segments never do, not even
    // collinear overlapping ones. Single precision throughout, in this order:
    // the grid's wall tests depend on the exact rounding.
    bool getSegmentIntersection(const Line2& other) const {
        const Point2 b = p2 - p1;
        const Point2 d = other.p2 - other.p1;
        const Point2 c = other.p1 - p1;
        const float cross = b.x * d.y - b.y * d.x;
        if (cross == 0) return false;
        const float t = (c.x * d.y - c.y * d.x) / cross;
        if (t < 0 || t > 1) return false;
        const float u = (c.x * b.y - c.y * b.x) / cross;
        if (u < 0 || u > 1) return false;
        return true;
    }
};
