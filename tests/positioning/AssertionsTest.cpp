/*
 * Pins how the Assert checks behave at their edges: inclusive bounds, NaN, silent success, and a
 * failure message that carries the caller's text.
 */
#include "positioning/Assertions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Copies the text out while the exception is still alive. The fallback string differs from the
// expected messages, so a check that fails to throw shows up as a plain mismatch.
std::string messageOf(void (*check)()) {
    try {
        check();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

} // namespace

TEST(Assertions, BetweenIsInclusiveOnBothBounds) {
    EXPECT_NO_THROW(Assert::isBetween(5, 0, 5, "err"));
    EXPECT_NO_THROW(Assert::isBetween(0, 0, 5, "err"));
    EXPECT_THROW(Assert::isBetween(6, 0, 5, "err"), Exception);
    EXPECT_THROW(Assert::isBetween(-1, 0, 5, "err"), Exception);
}

// Every ordered comparison with NaN is false, so it counts as neither below 0 nor above 1. Callers
// must test for NaN themselves.
TEST(Assertions, BetweenLetsNaNPass) {
    EXPECT_NO_THROW(Assert::isBetween(std::nanf(""), 0.0f, 1.0f, "err"));
}

TEST(Assertions, MessageNamesTheThrowerAndTheCallersText) {
    EXPECT_EQ(messageOf([] { Assert::isBetween(6, 0, 5, "index out of bounds"); }),
              "in: void Assert::doThrow(const char*) error: index out of bounds");
    EXPECT_EQ(messageOf([] { Assert::isTrue(false, "x"); }),
              "in: void Assert::doThrow(const char*) error: x");
    EXPECT_EQ(messageOf([] { Assert::isFalse(true, "y"); }),
              "in: void Assert::doThrow(const char*) error: y");
    EXPECT_EQ(messageOf([] { Assert::isNotNull(static_cast<const int*>(nullptr), "z"); }),
              "in: void Assert::doThrow(const char*) error: z");
}

TEST(Assertions, PassingChecksDoNothing) {
    const int value = 3;
    EXPECT_NO_THROW(Assert::isTrue(true, "x"));
    EXPECT_NO_THROW(Assert::isFalse(false, "x"));
    EXPECT_NO_THROW(Assert::isNotNull(&value, "x"));
}
