/*
 * Pins the values of a default-built walk state and shows that copying a state shares its node
 * while taking over the numbers.
 */
#include "positioning/grid/walk/GridWalkState.h"
#include "tests/positioning/grid/TestNode.h"

#include <gtest/gtest.h>

TEST(GridWalkState, DefaultIsAFailedWalkAtHeadingZero) {
    const GridWalkState<TestNode> s;
    EXPECT_EQ(s.node, nullptr);
    EXPECT_EQ(s.heading.getRAD(), 0);
    EXPECT_EQ(s.headingChange_rad, 0);
    EXPECT_EQ(s.distanceWalked_m, 0);
    EXPECT_EQ(s.avg, Point3(0, 0, 0));
}

TEST(GridWalkState, CopiesPointAtTheSameNode) {
    TestNode n(20, 40, 0);
    GridWalkState<TestNode> a(&n, Heading(1.5f));
    a.distanceWalked_m = 2.5f;
    const GridWalkState<TestNode> b = a;
    // The node moves after the copy was made, so reading 60 through b proves the pointer is
    // shared.
    n.x_cm = 60;
    EXPECT_EQ(b.node, &n);
    EXPECT_EQ(b.node->x_cm, 60);
    EXPECT_FLOAT_EQ(b.heading.getRAD(), 1.5f);
    EXPECT_EQ(b.headingChange_rad, 0);
    EXPECT_EQ(b.distanceWalked_m, 2.5f);
}
