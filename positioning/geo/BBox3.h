#pragma once

// An axis-aligned box in space: p1 is the minimum corner, p2 the maximum
// corner. A new box is empty (inverted corners) and contains nothing; the
// first add sets both corners.

#include "positioning/geo/Point3.h"

struct BBox3 {
    Point3 p1;
    Point3 p2;

    constexpr BBox3() : p1(99999, 99999, 99999), p2(-99999, -99999, -99999) {}

    constexpr void add(const Point3& p) {
        if (p.x > p2.x) p2.x = p.x;
        if (p.y > p2.y) p2.y = p.y;
        if (p.z > p2.z) p2.z = p.z;
        if (p.x < p1.x) p1.x = p.x;
        if (p.y < p1.y) p1.y = p.y;
        if (p.z < p1.z) p1.z = p.z;
    }

    constexpr const Point3& getMin() const { return p1; }
    constexpr const Point3& getMax() const { return p2; }

    // Inclusive on all six faces.
    constexpr bool contains(const Point3& p) const {
        return p1.x <= p.x && p.x <= p2.x && p1.y <= p.y && p.y <= p2.y && p1.z <= p.z && p.z <= p2.z;
    }
};
