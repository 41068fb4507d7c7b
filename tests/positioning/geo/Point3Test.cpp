/*
 * Checks the component-wise operators of the 3D and 2D points and the distance functions of the 3D
 * one, and fixes their memory properties at compile time. The inputs are chosen so that nearly all
 * results are exact floats; only the square root of 3 needs a tolerance.
 */
#include "positioning/geo/Point3.h"
#include "positioning/geo/Point2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

// Particles are copied wholesale on every resampling.
static_assert(std::is_trivially_copyable_v<Point3>);
// Standard layout rules out virtual functions, and the size check after it rules out padding and
// further members.
static_assert(std::is_standard_layout_v<Point3>);
static_assert(sizeof(Point3) == 3 * sizeof(float));
static_assert(std::is_trivially_copyable_v<Point2>);

TEST(Point3, ComponentWiseArithmetic) {
    const Point3 a(1, 2, 3);
    const Point3 b(10, 20, 30);
    EXPECT_EQ(Point3(), Point3(0, 0, 0));
    EXPECT_EQ(a + b, Point3(11, 22, 33));
    EXPECT_EQ(b - a, Point3(9, 18, 27));
    EXPECT_EQ(a * 2.5f, Point3(2.5f, 5, 7.5f));

    Point3 p = a;
    p += b;
    EXPECT_EQ(p, Point3(11, 22, 33));
    p *= 2;
    EXPECT_EQ(p, Point3(22, 44, 66));
    p /= 4;
    EXPECT_EQ(p, Point3(5.5f, 11, 16.5f));
}

TEST(Point3, DivisionByZeroIsNotGuarded) {
    Point3 p(1, -1, 0);
    // Floating-point division gives 1/0 = +inf, -1/0 = -inf and 0/0 = NaN, without an exception.
    p /= 0;
    EXPECT_TRUE(std::isinf(p.x) && p.x > 0);
    EXPECT_TRUE(std::isinf(p.y) && p.y < 0);
    EXPECT_TRUE(std::isnan(p.z));
}

TEST(Point3, DistanceAndLength) {
    // The differences are 3, 4 and 12, so the distance is the root of 9 + 16 + 144 = 169, exactly
    // 13.
    const Point3 a(1, 2, 3);
    const Point3 b(4, 6, 15);
    EXPECT_EQ(a.getDistance(b), 13.0f);
    EXPECT_EQ(b.getDistance(a), 13.0f);
    EXPECT_EQ(a.getDistance(a), 0.0f);
    EXPECT_EQ((b - a).length(), 13.0f);
    EXPECT_EQ(Point3(0, 0, -380).length(), 380.0f);
    EXPECT_FLOAT_EQ(Point3(1, 1, 1).length(), std::sqrt(3.0f));
}

TEST(Point2, ComponentWiseArithmetic) {
    const Point2 a(1, 2);
    EXPECT_EQ(Point2(), Point2(0, 0));
    EXPECT_EQ(a + Point2(3, 5), Point2(4, 7));
    EXPECT_EQ(a - Point2(3, 5), Point2(-2, -3));
    EXPECT_EQ(a * 0.5f, Point2(0.5f, 1));
}
