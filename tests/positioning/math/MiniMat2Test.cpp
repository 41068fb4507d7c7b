/*
 * Checks a 2x2 matrix that sums outer products of vectors, and its eigenvalues, returned with the
 * larger first.
 */
#include "positioning/math/MiniMat2.h"

#include <gtest/gtest.h>

TEST(MiniMat2Test, StartsAtZeroAndAccumulatesOuterProducts) {
    MiniMat2 m;
    EXPECT_EQ(0.0f, m.a);
    EXPECT_EQ(0.0f, m.d);
    m.addSquared(2, 3);
    m.addSquared(-1, 4);
    // (2, 3) adds 4, 6, 6, 9 and (-1, 4) adds 1, -4, -4, 16.
    EXPECT_FLOAT_EQ(4 + 1, m.a);
    EXPECT_FLOAT_EQ(6 - 4, m.b);
    EXPECT_FLOAT_EQ(6 - 4, m.c);
    EXPECT_FLOAT_EQ(9 + 16, m.d);
}

TEST(MiniMat2Test, EigenvaluesLargerFirst) {
    struct Case {
        float a, b, c, d, e1, e2;
    };
    // For 2, 1, 1, 2 the trace is 4 and the determinant 3, hence 3 and 1.
    const Case cases[] = {
        {4, 0, 0, 1, 4, 1},
        {1, 0, 0, 4, 4, 1},
        {2, 1, 1, 2, 3, 1},
        {1, 1, 1, 1, 2, 0},
    };
    for (const Case& c : cases) {
        MiniMat2 m;
        m.a = c.a;
        m.b = c.b;
        m.c = c.c;
        m.d = c.d;
        const MiniMat2::EV ev = m.getEigenvalues();
        EXPECT_FLOAT_EQ(c.e1, ev.e1) << c.a << " " << c.b << " " << c.d;
        EXPECT_NEAR(c.e2, ev.e2, 1e-6) << c.a << " " << c.b << " " << c.d;
    }
}

TEST(MiniMat2Test, CollinearVectorsHaveZeroSmallerEigenvalue) {
    MiniMat2 m;
    for (float t : {-100.f, -60.f, 40.f, 80.f}) m.addSquared(t * 0.6f, t * 0.8f);
    const MiniMat2::EV ev = m.getEigenvalues();
    EXPECT_GT(ev.e1, 0);
    // The vectors are multiples of (0.6, 0.8), so the matrix has rank one; dividing by e1, about
    // 21600, makes the tolerance relative.
    EXPECT_NEAR(0.0, ev.e2 / ev.e1, 1e-3);
}
