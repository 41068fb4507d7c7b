/*
 * Takes the 3D box from empty through one point to several and checks which points it then
 * contains. Growth is per axis, so a corner need not be a point that was added, and points on the
 * faces count as inside.
 */
#include "positioning/geo/BBox3.h"

#include <gtest/gtest.h>

TEST(BBox3, EmptyBoxContainsNothing) {
    const BBox3 b;
    EXPECT_FALSE(b.contains(Point3(0, 0, 0)));
    EXPECT_FALSE(b.contains(Point3(99999, 99999, 99999)));
    EXPECT_FALSE(b.contains(Point3(-99999, -99999, -99999)));
}

TEST(BBox3, OnePointBoxContainsExactlyThatPoint) {
    BBox3 b;
    b.add(Point3(1, 2, 3));
    EXPECT_EQ(b.getMin(), Point3(1, 2, 3));
    EXPECT_EQ(b.getMax(), Point3(1, 2, 3));
    EXPECT_TRUE(b.contains(Point3(1, 2, 3)));
    EXPECT_FALSE(b.contains(Point3(1.0001f, 2, 3)));
    EXPECT_FALSE(b.contains(Point3(1, 1.9999f, 3)));
    EXPECT_FALSE(b.contains(Point3(1, 2, 3.0001f)));
}

TEST(BBox3, GrowsPerAxisAndIsInclusiveOnEveryFace) {
    BBox3 b;
    // No single point supplies the maximum: x = 200 comes from the second point, y = 100 from the
    // first and z = 720 from the third.
    b.add(Point3(0, 100, 380));
    b.add(Point3(200, 0, 0));
    b.add(Point3(50, 50, 720));
    EXPECT_EQ(b.getMin(), Point3(0, 0, 0));
    EXPECT_EQ(b.getMax(), Point3(200, 100, 720));

    struct Case {
        Point3 p;
        bool inside;
    };
    const Case cases[] = {
        {{100, 50, 360}, true}, {{0, 0, 0}, true},       {{200, 100, 720}, true}, {{0, 50, 720}, true},
        {{-1, 50, 360}, false}, {{201, 50, 360}, false}, {{100, -1, 360}, false}, {{100, 101, 360}, false},
        {{100, 50, -1}, false}, {{100, 50, 721}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b.contains(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}
