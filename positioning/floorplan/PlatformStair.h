#pragma once

// A staircase with a landing half-way: the flight from the lower level up to
// the landing, the landing's plan area, and the flight from the upper level
// down to the landing. Its name says which staircase it is, for messages.

#include "positioning/floorplan/Stair.h"
#include "positioning/geo/BBox2.h"

#include <string>

struct PlatformStair {
    Stair s1;
    BBox2 platform;
    Stair s2;
    std::string name;

    PlatformStair() = default;
    PlatformStair(const Stair& s1, const BBox2& platform, const Stair& s2, const std::string& name = "")
        : s1(s1), platform(platform), s2(s2), name(name) {}
};
