#pragma once

// A walking direction in radians counter-clockwise from +x, kept in [0, 2π]:
// construction checks the range, turning wraps around once.

#include "positioning/Assertions.h"
#include "positioning/geo/Angle.h"

#include <random>

class Heading {
public:
    float rad;

    explicit Heading(const float rad) : rad(rad) {
        Assert::isBetween(this->rad, 0.0f, Angle::TWO_PI_F, "radians out of bounds");
    }

    // Direction from (x1, y1) to (x2, y2); the points must differ.
    Heading(const float x1, const float y1, const float x2, const float y2)
        : rad(Angle::getRAD_2PI(x1, y1, x2, y2)) {
        Assert::isBetween(rad, 0.0f, Angle::TWO_PI_F, "radians out of bounds");
    }

    // How far two headings differ, 0 to π.
    float getDiffHalfRAD(const Heading& other) const { return Angle::getDiffRAD_2PI_PI(rad, other.rad); }

    // Turns by _rad (positive is counter-clockwise). A turn is limited to
    // 0.99 · 2π either way so that one wrap-around always suffices.
    Heading& operator+=(const float _rad) {
        Assert::isBetween(_rad, -MAX_TURN_RAD, MAX_TURN_RAD, "radians out of bounds");
        rad += _rad;
        if (rad >= Angle::TWO_PI) {
            rad = static_cast<float>(rad - Angle::TWO_PI);
        } else if (rad < 0) {
            rad = static_cast<float>(rad + Angle::TWO_PI);
        }
        return *this;
    }

    Heading operator+(const float _rad) const {
        Heading copy(*this);
        copy += _rad;
        return copy;
    }

    // The opposite direction.
    Heading getInverted() const { return *this + 3.1415927f; }

    float getRAD() const { return rad; }

    // A uniformly drawn heading in [0, 2π). One generator serves the whole
    // process and has a fixed seed, so every run draws the same sequence.
    static Heading rnd() {
        // std::minstd_rand: multiplier 48271, increment 0, modulus 2147483647.
        static std::minstd_rand gen(1234);
        static std::uniform_real_distribution<float> dist(0.0f, Angle::TWO_PI_F);
        return Heading(dist(gen));
    }

private:
    // 0.99 · 2π in single precision.
    static constexpr float MAX_TURN_RAD = 6.2203536f;
};

namespace Headings {
inline const Heading RIGHT(0.0f);
inline const Heading UP(static_cast<float>(Angle::PI / 2));
inline const Heading LEFT(static_cast<float>(Angle::PI));
inline const Heading DOWN(static_cast<float>(3 * Angle::PI / 2));
} // namespace Headings
