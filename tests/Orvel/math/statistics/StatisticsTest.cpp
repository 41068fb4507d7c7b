/*
 * Feeds small samples into an accumulator and pins what it reports: the one-line summary, the
 * quantiles, the average and the spread. Most cases go through statsOf(), which adds the values in
 * the order given, so unsorted lists also check that the results depend on rank and not on
 * arrival. An accumulator without values answers -1 for minimum, maximum and quantiles, 0 for the
 * range and NaN for average and deviation.
 */
#include "Orvel/math/statistics/Statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

Orvel::Statistics<double> statsOf(const std::vector<double>& values) {
    Orvel::Statistics<double> stats;
    for (const double v : values) stats.add(v);
    return stats;
}

struct LineCase {
    std::vector<double> values;
    const char* line;
};

TEST(Statistics, LineOfSmallInputs) {
    // Numbers appear with six significant digits: for 1, 2, 3, 4 the variance is 1.25 and its root
    // is written as 1.11803. Each field ends with a tab, the last one included.
    const std::vector<LineCase> cases = {
        {{}, "cnt(0)\tmin(-1)\tmax(-1)\trange(0)\tmed(-1)\tavg(nan)\tstdDev(nan)\t"},
        {{150}, "cnt(1)\tmin(150)\tmax(150)\trange(0)\tmed(150)\tavg(150)\tstdDev(0)\t"},
        // Even count: the upper middle value, not the mean of both.
        {{1, 2, 3, 4}, "cnt(4)\tmin(1)\tmax(4)\trange(3)\tmed(3)\tavg(2.5)\tstdDev(1.11803)\t"},
        {{3, 1, 2}, "cnt(3)\tmin(1)\tmax(3)\trange(2)\tmed(2)\tavg(2)\tstdDev(0.816497)\t"},
        // Duplicates are kept.
        {{5, 1, 5}, "cnt(3)\tmin(1)\tmax(5)\trange(4)\tmed(5)\tavg(3.66667)\tstdDev(1.88562)\t"},
        {{1234567, 0.000012},
         "cnt(2)\tmin(1.2e-05)\tmax(1.23457e+06)\trange(1.23457e+06)\tmed(1.23457e+06)\tavg(617284)\tstdDev("
         "617283)\t"},
        // E[x^2] - E[x]^2 rounds to a tiny negative number here; the spread is 0.
        {{0.1, 0.1, 0.1}, "cnt(3)\tmin(0.1)\tmax(0.1)\trange(0)\tmed(0.1)\tavg(0.1)\tstdDev(0)\t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statsOf(c.values).asString(), c.line);
    }
}

TEST(Statistics, AppendToContinuesTheStreamWithoutLineEnd) {
    const auto stats = statsOf({2, 4});
    std::ostringstream out;
    out << "err: ";
    stats.appendTo(out);
    out << "|";
    EXPECT_EQ(out.str(), "err: cnt(2)\tmin(2)\tmax(4)\trange(2)\tmed(4)\tavg(3)\tstdDev(1)\t|");
}

// The position is q times the count, cut to an integer: with five values 0.19 gives 0.95 and so
// index 0, while 0.2 gives index 1. The largest double below 1 must still reach the last value,
// but 1.0 itself is out of range and gives -1.
TEST(Statistics, QuantileIsTheValueAtTruncatedPosition) {
    const auto stats = statsOf({50, 10, 40, 20, 30});
    EXPECT_EQ(stats.getQuantile(0.0), 10);
    EXPECT_EQ(stats.getQuantile(0.19), 10);
    EXPECT_EQ(stats.getQuantile(0.2), 20);
    EXPECT_EQ(stats.getQuantile(0.5), 30);
    EXPECT_EQ(stats.getQuantile(0.99), 50);
    EXPECT_EQ(stats.getQuantile(std::nextafter(1.0, 0.0)), 50);
    EXPECT_EQ(stats.getQuantile(1.0), -1);
    EXPECT_EQ(stats.getQuantile(-0.1), -1);
    EXPECT_EQ(statsOf({}).getQuantile(0.5), -1);
}

TEST(Statistics, EmptyAccumulator) {
    const Orvel::Statistics<double> stats;
    EXPECT_EQ(stats.getCount(), 0u);
    EXPECT_EQ(stats.getMin(), -1);
    EXPECT_EQ(stats.getMax(), -1);
    EXPECT_EQ(stats.getRange(), 0);
    EXPECT_EQ(stats.getMedian(), -1);
    EXPECT_TRUE(std::isnan(stats.getAvg()));
    EXPECT_TRUE(std::isnan(stats.getStdDev()));
}

TEST(Statistics, StdDevIsThePopulationDeviation) {
    // Mean 5, squared deviations 9 1 1 1 0 0 4 16: population variance 4.
    const auto stats = statsOf({2, 4, 4, 4, 5, 5, 7, 9});
    // The squared deviations add up to 32, and 32 / 8 is 4. Dividing by 7, as for a sample
    // estimate, would give a deviation of about 2.14 instead.
    EXPECT_DOUBLE_EQ(stats.getAvg(), 5);
    EXPECT_DOUBLE_EQ(stats.getStdDev(), 2);
}

} // namespace
