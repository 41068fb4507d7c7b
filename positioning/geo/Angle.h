#pragma once

// Angle helpers. Angles are radians counter-clockwise from the +x axis of the
// plan. The mix of single and double precision below is deliberate: results
// feed the walkers and the filter and must match to the last digit, so each
// step is rounded exactly where noted.

#include "positioning/Assertions.h"
#include "positioning/geo/Point2.h"

#include <cmath>

class Angle {
public:
    static constexpr double PI = 3.141592653589793;
    // 2π where it is added or subtracted ...
    static constexpr double TWO_PI = 6.283185307179586;
    // ... and where it bounds a range check.
    static constexpr float TWO_PI_F = 6.2831855f;

    // A turn beyond 0.9 of a full turn taken modulo whole turns into [-π, π],
    // which asks for the same direction; a smaller turn unchanged. A heading
    // turns by at most 0.99 of a full turn, and a turn reduced here still fits
    // after a scatter of a few per cent.
    static float reduceLargeTurn(const float rad) {
        if (std::abs(rad) <= 0.9f * TWO_PI_F) return rad;
        return static_cast<float>(std::remainder(static_cast<double>(rad), TWO_PI));
    }

    // Direction from (x1, y1) to (x2, y2), in [0, 2π].
    static float getRAD_2PI(const float x1, const float y1, const float x2, const float y2) {
        Assert::isFalse(x1 == x2 && y1 == y2, "(x1,y1) must not equal (x2,y2)!!");
        const float a = std::atan2(y2 - y1, x2 - x1);
        if (a < 0) return static_cast<float>(a + TWO_PI);
        return a;
    }

    // Unsigned angle between two directions in [0, 2π], in [0, π].
    static float getDiffRAD_2PI_PI(const float r1, const float r2) {
        Assert::isBetween(r1, 0.0f, TWO_PI_F, "r1 out of bounds");
        Assert::isBetween(r2, 0.0f, TWO_PI_F, "r2 out of bounds");
        const float d = std::abs(r1 - r2);
        if (d <= PI) return d;
        return static_cast<float>(TWO_PI - d);
    }

    static float degToRad(const float deg) { return static_cast<float>((deg / 180.0f) * PI); }

    // Unit vector pointing in the direction rad.
    static Point2 getPointer(const float rad) {
        const double r = rad;
        return Point2(static_cast<float>(std::cos(r)), static_cast<float>(std::sin(r)));
    }
};
