#pragma once

// A point of a gnuplot data block. The empty point (all coordinates NaN) is
// written as a blank line, which breaks a line in the plot.

#include <cmath>
#include <limits>

namespace Orvel {

struct GnuplotPoint3 {
    float x = 0;
    float y = 0;
    float z = 0;

    GnuplotPoint3() = default;
    GnuplotPoint3(float x, float y, float z) : x(x), y(y), z(z) {}

    static GnuplotPoint3 getEmpty() {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return GnuplotPoint3(nan, nan, nan);
    }

    bool isEmpty() const { return std::isnan(x); }

    GnuplotPoint3 operator+(const GnuplotPoint3& o) const { return GnuplotPoint3(x + o.x, y + o.y, z + o.z); }
    GnuplotPoint3 operator*(float v) const { return GnuplotPoint3(x * v, y * v, z * v); }
};

} // namespace Orvel
