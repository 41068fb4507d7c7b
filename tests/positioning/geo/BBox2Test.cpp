/*
 * Checks how a 2D box grows from empty as points are added and when a segment counts as hitting
 * it. The intersection table runs against one shared box from (10, 10) to (30, 30).
 */
#include "positioning/geo/BBox2.h"

#include <gtest/gtest.h>

namespace {

// The cell a grid node of 20 cm stands for.
const BBox2 CELL(Point2(10, 10), Point2(30, 30));

} // namespace

TEST(BBox2, EmptyBoxTakesTheFirstPointAsBothCorners) {
    BBox2 b;
    // The empty box is inverted, with its minimum above its maximum, so the first added point wins
    // both comparisons on both axes.
    EXPECT_EQ(b.getMin(), Point2(99999, 99999));
    EXPECT_EQ(b.getMax(), Point2(-99999, -99999));
    b.add(Point2(3, -4));
    EXPECT_EQ(b.getMin(), Point2(3, -4));
    EXPECT_EQ(b.getMax(), Point2(3, -4));
    b.add(Point2(-1, 7));
    b.add(Point2(2, 0));
    EXPECT_EQ(b.getMin(), Point2(-1, -4));
    EXPECT_EQ(b.getMax(), Point2(3, 7));
}

TEST(BBox2, CornersAreTakenUnchanged) {
    const BBox2 b(Point2(5, 5), Point2(1, 1));
    EXPECT_EQ(b.getMin(), Point2(5, 5));
    EXPECT_EQ(b.getMax(), Point2(1, 1));
}

// A hit means meeting one of the four edges. A segment from (12, 12) to (28, 28) lies in the box
// but reaches no edge, so it misses.
TEST(BBox2Intersects, OnlyTheOutlineCounts) {
    struct Case {
        const char* name;
        Line2 l;
        bool hit;
    };
    const Case cases[] = {
        {"wholly inside", Line2(12, 12, 28, 28), false},
        {"wholly outside", Line2(0, 0, 0, 40), false},
        {"crosses the box", Line2(0, 20, 40, 20), true},
        {"enters through the bottom", Line2(20, 0, 20, 20), true},
        {"enters through the top", Line2(20, 40, 20, 20), true},
        {"enters through the left", Line2(0, 15, 15, 15), true},
        {"enters through the right", Line2(40, 15, 15, 15), true},
        {"ends on the outline", Line2(20, 20, 30, 20), true},
        {"touches a corner", Line2(0, 0, 10, 10), true},
        // Collinear with the bottom edge, but it meets the left and right edges.
        {"runs along an edge", Line2(0, 10, 40, 10), true},
    };
    for (const auto& c : cases) EXPECT_EQ(CELL.intersects(c.l), c.hit) << c.name;
}
