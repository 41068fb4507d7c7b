// The lag figure: the time shift that best lines an estimate up with the
// truth, on estimates made from the truth itself.

#include "app/truth/Lag.h"
#include "app/eval/ReplayUpdate.h"
#include "app/eval/RunReport.h"
#include "app/truth/TimedPath.h"
#include "app/truth/Truth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A walk of 60 s: along x at 1.2 m/s, a turn, then along y, and a stop.
class WalkTruth : public Truth {
public:
    WalkTruth() {
        path.add(0, Point3(0, 0, 0));
        path.add(20000, Point3(2400, 0, 0));
        path.add(45000, Point3(2400, 3000, 0));
        path.add(60000, Point3(2400, 3000, 380));
    }
    double scoredTime_ms(const uint64_t updateTs) const override { return static_cast<double>(updateTs); }
    Point3 at(const double t_ms) const override { return path.at(t_ms); }

private:
    TimedPath path;
};

// Estimates every 500 ms from 5 s to 55 s: the truth `delay_ms` earlier.
std::vector<TimedEstimate> delayed(const Truth& truth, const double delay_ms, const Point3& offset = {}) {
    std::vector<TimedEstimate> res;
    for (double t = 5000; t <= 55000; t += 500) res.push_back({t, truth.at(t - delay_ms) + offset});
    return res;
}

TEST(Lag, AnEstimateDelayedByTwoSecondsLagsTwoSecondsWithNearlyNoError) {
    const WalkTruth truth;
    const std::vector<TimedEstimate> est = delayed(truth, 2000);
    std::vector<float> scratch;
    // unshifted, it is 2.4 m behind wherever the walker moves
    EXPECT_GT(Lag::medianAt(truth, est, 0, scratch), 200);
    const std::optional<LagResult> lag = Lag::find(truth, est);
    ASSERT_TRUE(lag.has_value());
    EXPECT_EQ(lag->lag_ms, 2000);
    EXPECT_LT(lag->median_cm, 0.01);
}

TEST(Lag, SignAndRangeOfTheShift) {
    const WalkTruth truth;
    struct Case {
        double delay_ms;
        int lag_ms;
    };
    // ahead of the walker is a negative lag; shifts end at 10 s
    for (const Case& c : {Case{-1500, -1500}, Case{700, 700}, Case{0, 0}, Case{14000, 10000}}) {
        const std::optional<LagResult> lag = Lag::find(truth, delayed(truth, c.delay_ms));
        ASSERT_TRUE(lag.has_value());
        EXPECT_EQ(lag->lag_ms, c.lag_ms) << c.delay_ms;
    }
}

TEST(Lag, AConstantOffsetIsNoLagAndStaysInTheError) {
    const WalkTruth truth;
    const std::optional<LagResult> lag = Lag::find(truth, delayed(truth, 0, Point3(0, 0, 150)));
    ASSERT_TRUE(lag.has_value());
    EXPECT_EQ(lag->lag_ms, 0);
    EXPECT_NEAR(lag->median_cm, 150, 0.01);
    EXPECT_FALSE(Lag::find(truth, {}).has_value());
}

TEST(Lag, AStandingWalkerGivesNoShiftOnTheTie) {
    class Still : public Truth {
    public:
        double scoredTime_ms(const uint64_t ts) const override { return static_cast<double>(ts); }
        Point3 at(double) const override { return Point3(5, 5, 0); }
    } still;
    const std::optional<LagResult> lag =
        Lag::find(still, {{1000, Point3(5, 105, 0)}, {2000, Point3(5, 5, 0)}});
    ASSERT_TRUE(lag.has_value());
    EXPECT_EQ(lag->lag_ms, 0);
    // the upper of the two middle values, as in the statistics lines
    EXPECT_FLOAT_EQ(lag->median_cm, 100);
}

TEST(Lag, TheSummaryNamesTheTruthAndGivesTheLagOfTheScoredUpdates) {
    const WalkTruth truth;
    RunReport report({0, 380});
    const auto summary = [&report] {
        std::ostringstream out;
        report.writeSummary(out, "walk", 0, 1, 60);
        return out.str();
    };
    for (const TimedEstimate& e : delayed(truth, 3000)) {
        ReplayUpdate u;
        u.cnt = static_cast<int>(e.scoredTime_ms / 500);
        u.ts = static_cast<uint64_t>(e.scoredTime_ms);
        u.est = e.est;
        u.gtTime_ms = e.scoredTime_ms;
        u.gt = truth.at(e.scoredTime_ms);
        u.err_cm = (u.est - u.gt).length();
        u.scored = true;
        report.onUpdate(u);
    }
    EXPECT_EQ(summary().find("truth:"), std::string::npos);
    EXPECT_EQ(summary().find("lag:"), std::string::npos);

    report.setTruth("route", truth);
    const std::string s = summary();
    EXPECT_NE(s.find("\n  truth:            route\n  updates:"), std::string::npos) << s;
    EXPECT_NE(s.find("\n  lag:              3.0 s\n  error median at lag: 0.00 m\n  run time:"),
              std::string::npos)
        << s;
}

} // namespace
