#pragma once

// The position part of a grid node, in centimetres. Nodes on a storey raster
// sit on multiples of the grid spacing; stair nodes sit on whole centimetres
// anywhere in between.

#include "positioning/Assertions.h"
#include "positioning/geo/Point3.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

struct GridPoint {
    float x_cm;
    float y_cm;
    float z_cm;

    GridPoint() : x_cm(0), y_cm(0), z_cm(0) {}
    GridPoint(const float x_cm, const float y_cm, const float z_cm) : x_cm(x_cm), y_cm(y_cm), z_cm(z_cm) {}

    // Exact comparison of all three coordinates; a non-member, so that nodes
    // of types derived from it compare alike from either side.
    friend bool operator==(const GridPoint& a, const GridPoint& b) {
        return a.x_cm == b.x_cm && a.y_cm == b.y_cm && a.z_cm == b.z_cm;
    }

    // Each difference is truncated to whole centimetres before squaring: the
    // walkers' distance bookkeeping depends on exactly this rounding.
    float getDistanceInMeter(const GridPoint& o) const {
        const std::int64_t dx = static_cast<std::int64_t>(x_cm - o.x_cm);
        const std::int64_t dy = static_cast<std::int64_t>(y_cm - o.y_cm);
        const std::int64_t dz = static_cast<std::int64_t>(z_cm - o.z_cm);
        const std::int64_t sq = dx * dx + dy * dy + dz * dz;
        return static_cast<float>(std::sqrt(static_cast<double>(sq)) / 100.0);
    }

    operator Point3() const { return Point3(x_cm, y_cm, z_cm); }

    // "(x,y,z)" with six decimals each, the form of the construction log.
    std::string asString() const {
        char buf[192];
        std::snprintf(buf, sizeof(buf), "(%f,%f,%f)", x_cm, y_cm, z_cm);
        return buf;
    }

    float operator[](const int idx) const {
        Assert::isBetween(idx, 0, 2, "index out of bounds");
        if (idx == 0) return x_cm;
        if (idx == 1) return y_cm;
        return z_cm;
    }
};
