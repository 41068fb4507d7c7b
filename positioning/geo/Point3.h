#pragma once

// A point or a vector in space, in centimetres wherever the building model
// uses it. Every particle carries a few of these, so the type stays a plain,
// trivially copyable aggregate of three floats with inline operations only.

#include <cmath>

struct Point3 {
    float x;
    float y;
    float z;

    constexpr Point3() : x(0), y(0), z(0) {}
    constexpr Point3(const float x, const float y, const float z) : x(x), y(y), z(z) {}

    constexpr Point3 operator+(const Point3& o) const { return Point3(x + o.x, y + o.y, z + o.z); }
    constexpr Point3 operator-(const Point3& o) const { return Point3(x - o.x, y - o.y, z - o.z); }
    constexpr Point3 operator*(const float v) const { return Point3(x * v, y * v, z * v); }

    constexpr Point3& operator*=(const float v) {
        x *= v;
        y *= v;
        z *= v;
        return *this;
    }

    // A division by zero is not guarded: it yields infinities or NaNs.
    constexpr Point3& operator/=(const float v) {
        x /= v;
        y /= v;
        z /= v;
        return *this;
    }

    constexpr Point3& operator+=(const Point3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }

    // Exact comparison of all three coordinates.
    constexpr bool operator==(const Point3& o) const = default;

    // Euclidean distance, computed in single precision.
    float getDistance(const Point3& o) const {
        const float dx = x - o.x;
        const float dy = y - o.y;
        const float dz = z - o.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
};
