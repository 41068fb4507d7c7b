#pragma once

// One flight of stairs: the plan edge where it begins on the level it is
// built from, and the plan displacement (cm) from that edge to where it
// arrives on the other level.

#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"

struct Stair {
    Line2 start;
    Point2 dir;

    Stair() = default;
    Stair(const Line2& start, const Point2& dir) : start(start), dir(dir) {}
};
