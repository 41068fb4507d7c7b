/*
 * Checks a heading as an angle in radians kept between 0 and the single-precision 2π, from
 * construction through turning and inverting to the difference of two headings. Results are
 * compared as exact floats, so the order of rounding is part of what is fixed here.
 */
#include "positioning/geo/Heading.h"

#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The whole message is compared, including the signature of the throwing function, so changing
// either that signature or the wording fails these tests.
const std::string OUT_OF_BOUNDS = "in: void Assert::doThrow(const char*) error: radians out of bounds";

// Construction and turn fail with the same text, so callers pass a start angle within range to be
// sure that an error comes from the turn.
float turned(const float rad, const float by) {
    Heading h(rad);
    h += by;
    return h.getRAD();
}

} // namespace

TEST(HeadingConstruction, RangeIsZeroToTwoPiInclusive) {
    EXPECT_EQ(Heading(0.0f).getRAD(), 0.0f);
    EXPECT_EQ(Heading(6.2831855f).getRAD(), 6.2831855f);
    // 6.2831860f is the next float above the accepted 6.2831855f, which pins the upper bound to a
    // single step.
    for (const float bad : {6.3f, -0.01f, 6.2831860f}) {
        EXPECT_EQ(thrown([bad] { Heading h(bad); }), OUT_OF_BOUNDS) << bad;
    }
}

TEST(HeadingConstruction, FromTwoPoints) {
    EXPECT_EQ(Heading(0, 0, 0, -1).getRAD(), 4.71238899f);
    EXPECT_EQ(Heading(5, 5, 4, 4).getRAD(), 3.92699075f);
    EXPECT_EQ(thrown([] { Heading h(1, 2, 1, 2); }),
              "in: void Assert::doThrow(const char*) error: (x1,y1) must not equal (x2,y2)!!");
}

TEST(HeadingConstruction, NamedDirections) {
    EXPECT_EQ(Headings::RIGHT.getRAD(), 0.0f);
    EXPECT_EQ(Headings::UP.getRAD(), 1.5707964f);
    EXPECT_EQ(Headings::LEFT.getRAD(), 3.1415927f);
    EXPECT_EQ(Headings::DOWN.getRAD(), 4.712389f);
}

TEST(HeadingTurn, WrapsAroundOnceInDoublePrecision) {
    struct Case {
        const char* name;
        float rad, by, expected;
    };
    // The wrap adds or subtracts the double-precision 2π and rounds once;
    // 6.2831855f would change the last digit of every wrapped case.
    const Case cases[] = {
        {"no wrap", 1.0f, 2.0f, 3.0f},
        {"no wrap backwards", 3.0f, -2.5f, 0.5f},
        {"wrap up below zero", 0.5f, -6.2f, 0.583185494f},
        {"wrap down past 2pi", 6.0f, 0.5f, 0.216814697f},
        {"largest turn backwards", 0.0f, -6.2203536f, 0.0628317073f},
        {"largest turn forwards, one wrap only", 6.2831855f, 6.2203536f, 6.2203536f},
        // 6.2831855f lies above the double 2π, so reaching it wraps to just above 0.
        {"onto the single-precision 2pi", 6.2831855f, 0.0f, 1.74845553e-07f},
    };
    for (const auto& c : cases) EXPECT_EQ(turned(c.rad, c.by), c.expected) << c.name;
}

TEST(HeadingTurn, TurnIsLimitedToNinetyNinePercentOfTwoPi) {
    EXPECT_NO_THROW(turned(1.0f, 6.2203536f));
    EXPECT_NO_THROW(turned(1.0f, -6.2203536f));
    // 6.2203541f is the float right after the accepted 6.2203536f, so the limit is exact in both
    // directions.
    for (const float bad : {6.25f, -6.25f, 6.2203541f, -6.2203541f}) {
        EXPECT_EQ(thrown([bad] { turned(0.5f, bad); }), OUT_OF_BOUNDS) << bad;
    }
}

TEST(HeadingTurn, FailedTurnLeavesTheHeadingUnchanged) {
    Heading h(0.5f);
    EXPECT_THROW(h += 6.25f, Exception);
    EXPECT_EQ(h.getRAD(), 0.5f);
}

TEST(HeadingTurn, PlusReturnsATurnedCopyAndChains) {
    const Heading h(6.0f);
    const Heading t = h + 0.5f;
    EXPECT_EQ(h.getRAD(), 6.0f);
    EXPECT_EQ(t.getRAD(), 0.216814697f);

    // The result of += must refer to c itself; if it were a copy, the second turn would be lost
    // and c would stay at 2.
    Heading c(1.0f);
    (c += 1.0f) += 1.0f;
    EXPECT_EQ(c.getRAD(), 3.0f);
}

TEST(HeadingTurn, InvertedTurnsBySinglePrecisionPi) {
    // 4 + π is about 7.14 and wraps to 0.858, while 1 + π stays below 2π and needs no wrap.
    EXPECT_EQ(Heading(4.0f).getInverted().getRAD(), 0.858407676f);
    EXPECT_EQ(Heading(1.0f).getInverted().getRAD(), 1.0f + 3.1415927f);
    EXPECT_EQ(Headings::RIGHT.getInverted().getRAD(), Headings::LEFT.getRAD());
}

TEST(HeadingDiff, IsTheUnsignedAngleBetweenHeadings) {
    EXPECT_EQ(Heading(0.1f).getDiffHalfRAD(Heading(6.2f)), 0.183185399f);
    EXPECT_EQ(Headings::UP.getDiffHalfRAD(Headings::DOWN), 3.1415925f);
    EXPECT_EQ(Headings::RIGHT.getDiffHalfRAD(Headings::UP), 1.5707964f);
}
