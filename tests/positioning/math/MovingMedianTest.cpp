/*
 * Checks the median over a window of fixed capacity, both while it fills and once new values
 * displace old ones.
 */
#include "positioning/math/MovingMedian.h"

#include <gtest/gtest.h>

namespace {

TEST(MovingMedianTest, OddCountTakesTheMiddleEvenCountAveragesTheTwoMiddle) {
    MovingMedian<float> m(10);
    for (const float v : {3.0f, 1.0f, 2.0f}) m.add(v);
    EXPECT_FLOAT_EQ(m.get(), 2.0f);
    m.add(4.0f);
    EXPECT_FLOAT_EQ(m.get(), 2.5f);
    EXPECT_EQ(m.getNumUsed(), 4);
    EXPECT_EQ(m.getSize(), 10);
}

TEST(MovingMedianTest, TheOldestValueLeavesAFullWindow) {
    MovingMedian<float> m(10);
    // 100 first, then 1 to 9: median (5 + 6) / 2
    m.add(100);
    for (int i = 1; i <= 9; ++i) m.add(static_cast<float>(i));
    EXPECT_FLOAT_EQ(m.get(), 5.5f);
    // the eleventh value pushes out the 100: 1 to 9 and 0
    m.add(0);
    EXPECT_EQ(m.getNumUsed(), 10);
    // Sorted, the window is 0 to 9, whose middle values 4 and 5 average to 4.5.
    EXPECT_FLOAT_EQ(m.get(), 4.5f);
}

} // namespace
