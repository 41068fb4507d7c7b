#pragma once

// A point or a vector on the plan, in centimetres wherever the building model
// uses it (x to the right, y up the plan).

struct Point2 {
    float x;
    float y;

    constexpr Point2() : x(0), y(0) {}
    constexpr Point2(const float x, const float y) : x(x), y(y) {}

    constexpr Point2 operator+(const Point2& o) const { return Point2(x + o.x, y + o.y); }
    constexpr Point2 operator-(const Point2& o) const { return Point2(x - o.x, y - o.y); }
    constexpr Point2 operator*(const float v) const { return Point2(x * v, y * v); }

    // Exact comparison of both coordinates.
    constexpr bool operator==(const Point2& o) const = default;
};
