#pragma once

// An axis-aligned box on the plan: p1 is the minimum corner, p2 the maximum
// corner. A new box is empty (inverted corners), so the first add sets both.

#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"

struct BBox2 {
    Point2 p1;
    Point2 p2;

    constexpr BBox2() : p1(99999, 99999), p2(-99999, -99999) {}

    // The corners are taken as given, not reordered.
    constexpr BBox2(const Point2& p1, const Point2& p2) : p1(p1), p2(p2) {}

    constexpr void add(const Point2& p) {
        if (p.x > p2.x) p2.x = p.x;
        if (p.y > p2.y) p2.y = p.y;
        if (p.x < p1.x) p1.x = p.x;
        if (p.y < p1.y) p1.y = p.y;
    }

    constexpr const Point2& getMin() const { return p1; }
    constexpr const Point2& getMax() const { return p2; }

    // Whether the segment crosses or touches the outline of the box. Only the
    // four edges are tested: a segment wholly inside the box does not count.
    bool intersects(const Line2& l) const {
        const Line2 bottom(p1.x, p1.y, p2.x, p1.y);
        const Line2 top(p1.x, p2.y, p2.x, p2.y);
        const Line2 left(p1.x, p1.y, p1.x, p2.y);
        const Line2 right(p2.x, p1.y, p2.x, p2.y);
        return l.getSegmentIntersection(bottom) || l.getSegmentIntersection(top) ||
               l.getSegmentIntersection(left) || l.getSegmentIntersection(right);
    }
};
