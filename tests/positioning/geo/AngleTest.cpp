#include "positioning/geo/Angle.h"

#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const std::string PREFIX = "in: void Assert::doThrow(const char*) error: ";

struct DirectionCase {
    const char* name;
    float x2, y2;
    float expected;
};

// Expected values are the exact floats: a negative atan2 is lifted by the
// double-precision 2π and rounded once (adding 6.2831855f instead gives a
// different last digit for the south-west case).
const DirectionCase DIRECTIONS[] = {
    {"right", 1, 0, 0.0f},        {"up", 0, 1, 1.57079637f},          {"left", -1, 0, 3.14159274f},
    {"down", 0, -1, 4.71238899f}, {"southWest", -1, -1, 3.92699075f},
};

} // namespace

TEST(AngleGetRAD2PI, DirectionsFromTheOrigin) {
    for (const auto& c : DIRECTIONS) {
        EXPECT_EQ(Angle::getRAD_2PI(0, 0, c.x2, c.y2), c.expected) << c.name;
    }
}

TEST(AngleGetRAD2PI, DependsOnlyOnTheDifference) {
    EXPECT_EQ(Angle::getRAD_2PI(10, 20, 10, 19), 4.71238899f);
    EXPECT_EQ(Angle::getRAD_2PI(10, 20, 9, 19), 3.92699075f);
}

TEST(AngleGetRAD2PI, EqualPointsFail) {
    EXPECT_EQ(thrown([] { Angle::getRAD_2PI(3, 4, 3, 4); }), PREFIX + "(x1,y1) must not equal (x2,y2)!!");
    EXPECT_NO_THROW(Angle::getRAD_2PI(3, 4, 3, 4.001f));
}

TEST(AngleGetDiffRAD2PIPI, UnsignedAngleBetweenDirections) {
    struct Case {
        float r1, r2, expected;
    };
    const Case cases[] = {
        {0.1f, 6.2f, 0.183185399f}, // across zero, 2π − d in double precision
        {6.2f, 0.1f, 0.183185399f}, // symmetric
        // The float π lies just above the double π, so it is measured the
        // other way round: 2π − d, one step below the float π.
        {0.0f, 3.1415927f, 3.1415925f},
        {1.0f, 2.5f, 1.5f},
        {2.0f, 2.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Angle::getDiffRAD_2PI_PI(c.r1, c.r2), c.expected) << c.r1 << " vs " << c.r2;
    }
}

TEST(AngleGetDiffRAD2PIPI, BothArgumentsAreRangeChecked) {
    EXPECT_EQ(thrown([] { Angle::getDiffRAD_2PI_PI(-0.1f, 1.0f); }), PREFIX + "r1 out of bounds");
    EXPECT_EQ(thrown([] { Angle::getDiffRAD_2PI_PI(1.0f, 7.0f); }), PREFIX + "r2 out of bounds");
    EXPECT_EQ(thrown([] { Angle::getDiffRAD_2PI_PI(7.0f, 7.0f); }), PREFIX + "r1 out of bounds");
    EXPECT_NO_THROW(Angle::getDiffRAD_2PI_PI(0.0f, 6.2831855f));
}

TEST(AngleDegToRad, DividesInSinglePrecisionAndMultipliesByPiInDouble) {
    struct Case {
        float deg, expected;
    };
    // 13 and 359 degrees tell this order of rounding apart from both
    // deg · π / 180 in double and a single-precision π.
    const Case cases[] = {
        {0, 0.0f},          {13, 0.226892814f}, {15, 0.261799395f},
        {45, 0.785398185f}, {90, 1.57079637f},  {359, 6.26573229f},
    };
    for (const auto& c : cases) EXPECT_EQ(Angle::degToRad(c.deg), c.expected) << c.deg;
}

TEST(AngleGetPointer, IsTheUnitVectorOfTheDirection) {
    const Point2 right = Angle::getPointer(0);
    EXPECT_EQ(right.x, 1.0f);
    EXPECT_EQ(right.y, 0.0f);
    const Point2 up = Angle::getPointer(1.57079637f);
    EXPECT_NEAR(up.x, 0.0f, 1e-7);
    EXPECT_EQ(up.y, 1.0f);
    const Point2 p = Angle::getPointer(2.5f);
    EXPECT_EQ(p.x, -0.801143587f);
    EXPECT_EQ(p.y, 0.598472118f);
}
