/*
 * Fixes when two segments count as meeting, with one table for the general cases and a separate
 * test for near misses around a wall. Each pair is asked in both orders, so the answer must not
 * depend on which segment is the caller.
 */
#include "positioning/geo/Line2.h"

#include <gtest/gtest.h>

namespace {

struct SegmentCase {
    const char* name;
    Line2 a, b;
    bool meet;
};

// End points belong to a segment, so touching at an angle counts. Parallel segments do not meet
// even where they overlap or are identical, and neither does a segment of zero length lying on the
// other.
const SegmentCase CASES[] = {
    {"crossing", Line2(0, 0, 10, 10), Line2(0, 10, 10, 0), true},
    {"T junction", Line2(0, 0, 10, 0), Line2(5, 0, 5, 10), true},
    {"shared end point", Line2(0, 0, 10, 0), Line2(10, 0, 10, 10), true},
    {"shared start point, reversed", Line2(0, 0, 10, 0), Line2(0, 5, 0, 0), true},
    {"end point at the other's inside", Line2(0, 0, 4, 4), Line2(0, 8, 8, 0), true},
    {"apart", Line2(0, 0, 10, 0), Line2(11, -5, 11, 5), false},
    {"would cross if extended", Line2(0, 0, 4, 4), Line2(0, 10, 10, 0), false},
    {"parallel", Line2(0, 0, 10, 0), Line2(0, 1, 10, 1), false},
    {"collinear overlap", Line2(0, 0, 10, 0), Line2(5, 0, 15, 0), false},
    {"collinear touching", Line2(0, 0, 10, 0), Line2(10, 0, 20, 0), false},
    {"identical", Line2(0, 0, 10, 10), Line2(0, 0, 10, 10), false},
    {"degenerate point on the segment", Line2(0, 0, 10, 0), Line2(5, 0, 5, 0), false},
};

} // namespace

TEST(Line2SegmentIntersection, Cases) {
    for (const auto& c : CASES) {
        EXPECT_EQ(c.a.getSegmentIntersection(c.b), c.meet) << c.name;
        EXPECT_EQ(c.b.getSegmentIntersection(c.a), c.meet) << c.name << " (swapped)";
    }
}

TEST(Line2SegmentIntersection, JustPastTheEndDoesNotMeet) {
    const Line2 wall(0, 0, 0, 100);
    // At y = 100 the line touches the wall's end point and counts; a hundredth further up, or
    // starting a hundredth beside the wall, it does not.
    EXPECT_TRUE(Line2(-10, 100, 10, 100).getSegmentIntersection(wall));
    EXPECT_FALSE(Line2(-10, 100.01f, 10, 100.01f).getSegmentIntersection(wall));
    EXPECT_FALSE(Line2(0.01f, 50, 10, 50).getSegmentIntersection(wall));
}

TEST(Line2, Construction) {
    const Line2 empty;
    EXPECT_EQ(empty.p1, Point2(0, 0));
    EXPECT_EQ(empty.p2, Point2(0, 0));
    const Line2 l(1, 2, 3, 4);
    EXPECT_EQ(l.p1, Point2(1, 2));
    EXPECT_EQ(l.p2, Point2(3, 4));
    EXPECT_EQ(Line2(Point2(1, 2), Point2(3, 4)).p2, l.p2);
}
