#pragma once

// A segment of the toolkit in double precision, from p1 to p2.

#include "Orvel/geo/Point.h"

namespace Orvel {

struct Line {
    Point p1;
    Point p2;

    Line(const Point& p1, const Point& p2) : p1(p1), p2(p2) {}
};

} // namespace Orvel
