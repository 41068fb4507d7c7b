/*
 * Pins down the exact text that Log writes and where it goes. A line starts with a bracketed tag,
 * may be left open by add(), and is then closed by tock() with the time since the last tick().
 * Output goes to standard error unless a Log::To object redirects it for its lifetime. The time of
 * the last tick is global state shared by the tests, so durations are matched by pattern rather
 * than by value.
 */
#include "positioning/misc/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Runs fn with standard error captured and returns what it wrote.
template <typename Fn>
std::string captured(Fn fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(Log, TagIsRightAlignedInTwelveColumns) {
    // Seven letters get five blanks in front; the 13 letters below widen the column instead of
    // being cut.
    EXPECT_EQ(captured([] { Log::addComp("GridFac"); }), "[     GridFac] ");
    EXPECT_EQ(captured([] { Log::addComp("ABCDEFGHIJKL"); }), "[ABCDEFGHIJKL] ");
    EXPECT_EQ(captured([] { Log::addComp("ABCDEFGHIJKLM"); }), "[ABCDEFGHIJKLM] ");
}

TEST(Log, AddEndsTheLineOnlyWhenAsked) {
    EXPECT_EQ(captured([] { Log::add("Grid", "hello", true); }), "[        Grid] hello\n");
    EXPECT_EQ(captured([] { Log::add("Grid", "open", false); }), "[        Grid] open");
}

TEST(Log, TockContinuesTheOpenLineWithTheDuration) {
    const std::string out = captured([] {
        Log::add("KNN", "building", false);
        Log::tick();
        Log::tock();
    });
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\[         KNN\] building \(took: [0-9]+ms\)\n)")))
        << out;
}

TEST(Log, GoesToStandardErrorSoThatStandardOutputHoldsOnlyResults) {
    testing::internal::CaptureStdout();
    const std::string err = captured([] {
        Log::add("Grid", "to the side");
        Log::add("Grid", "open", false);
        Log::tock();
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The sign is optional because no tick() precedes this tock(), so the figure depends on
    // whatever the global tick holds.
    EXPECT_TRUE(std::regex_match(
        err, std::regex(R"(\[        Grid\] to the side\n\[        Grid\] open \(took: -?[0-9]+ms\)\n)")))
        << err;
}

TEST(Log, ToSendsTheLogElsewhereOrNowhereWhileItLives) {
    std::ostringstream outer, inner;
    const std::string err = captured([&] {
        {
            const Log::To to(&outer);
            Log::add("A", "outer");
            {
                // A null target discards everything, including the end of line that tock() would
                // write.
                const Log::To none(nullptr);
                Log::add("B", "nowhere", false);
                Log::tock();
                Log::addComp("C");
                // The targets nest: inner takes over from the null target, and leaving the block
                // brings back outer, not standard error.
                const Log::To into(&inner);
                Log::add("D", "inner");
            }
            Log::add("E", "outer again");
        }
        Log::add("F", "back");
    });
    EXPECT_EQ(outer.str(), "[           A] outer\n[           E] outer again\n");
    EXPECT_EQ(inner.str(), "[           D] inner\n");
    EXPECT_EQ(err, "[           F] back\n");
}

TEST(Log, TockWithoutTickMeasuresFromTheEpoch) {
    // Sets the global tick to the epoch by hand, so the result does not depend on which tests ran
    // before.
    LogLastTick = Time::TimePoint{};
    const std::string out = captured([] { Log::tock(); });
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, std::regex(R"( \(took: (-?[0-9]+)ms\)\n)"))) << out;
    // The milliseconds since 1970 do not fit an int, so only the line's shape
    // and a non-zero figure are stable facts here.
    EXPECT_NE(m[1].str(), "0");
}

TEST(Time, DiffTruncatesToWholeMilliseconds) {
    const Time::TimePoint t0{};
    EXPECT_EQ(Time::diffMS(t0, t0 + std::chrono::microseconds(1999)), 1);
    EXPECT_EQ(Time::diffMS(t0, t0 + std::chrono::milliseconds(250)), 250);
    // Minus 1.5 ms becomes -1, not -2: the cut is towards zero on both sides.
    EXPECT_EQ(Time::diffMS(t0 + std::chrono::microseconds(1500), t0), -1);
}
