/*
 * Pins down what the Assert checks let through and the exact text a failed one throws. The
 * expected texts hold the signature of doThrow, not of the check that was called, so changing that
 * signature breaks them. The last test runs each failing check under two handlers, since a failure
 * has to arrive with the same text as Exception and as Orvel::Exception.
 */
#include "positioning/Assertions.h"
#include "Orvel/Exception.h"
#include "positioning/misc/KNN.h"
#include "positioning/misc/KNNArray.h"
#include "tests/positioning/grid/TestNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Takes a plain function pointer, so only lambdas without captures can be passed. An exception of
// another type is not caught here and fails the calling test.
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

// Comparisons with NaN are false, so looking for a value below or above the bounds finds none.
// Callers that must refuse NaN need a check of their own.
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

// The toolkit's handlers (the replay's, the program's) catch Orvel::Exception:
// a failed check of the positioning library must reach them with its message.
TEST(Assertions, FailuresAreCaughtAsTheToolkitsException) {
    struct Case {
        const char* name;
        void (*check)();
        std::string message;
    };
    const std::vector<Case> cases = {
        {"isTrue", [] { Assert::isTrue(false, "x"); }, "in: void Assert::doThrow(const char*) error: x"},
        {"isBetween", [] { Assert::isBetween(6, 0, 5, "out"); },
         "in: void Assert::doThrow(const char*) error: out"},
        {"empty kd-tree",
         [] {
             // No search is run: constructing the array and the tree is enough to fail.
             const std::vector<TestNode> none;
             const KNNArray<std::vector<TestNode>> empty(none);
             const KNN<KNNArray<std::vector<TestNode>>, 3, float> knn(empty);
         },
         "in: void Assert::doThrow(const char*) error: cannot build a kd-tree over an empty data set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays in place when nothing or another type is thrown, so the comparison below reports
        // the case and the loop goes on.
        std::string caught = "<not caught as Orvel::Exception>";
        try {
            c.check();
        } catch (const Orvel::Exception& e) {
            caught = e.what();
        } catch (...) {
        }
        EXPECT_EQ(caught, c.message);
        EXPECT_EQ(messageOf(c.check), c.message);
    }
}
