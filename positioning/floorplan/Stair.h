#pragma once

// One flight of stairs: the plan edge where it begins on the level it is
// built from, and the plan displacement (cm) from that edge to where it
// arrives on the other level. A flight read from a drawing knows where it
// was drawn, for messages about it.

#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"

#include <string>

struct Stair {
    Line2 start;
    Point2 dir;
    // e.g. "the flight drawn as segment 2 of path 's1' at line 30 on layer
    // 'staircase_0_1' of '/path/plan.svg'"; empty when unknown
    std::string origin;

    Stair() = default;
    Stair(const Line2& start, const Point2& dir, const std::string& origin = "")
        : start(start), dir(dir), origin(origin) {}
};
