// The run report: storeys of heights, the CSV rows, the summary figures and
// the gnuplot script of the picture.

#include "app/eval/RunReport.h"
#include "app/building/Helper.h"
#include "app/eval/ReplayUpdate.h"
#include "app/eval/RunPlot.h"
#include "app/smoothing/Smoother.h"
#include "positioning/geo/Line2.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

RunReport makeReport() {
    return RunReport({0, 380, 720, 1060});
}

ReplayUpdate scoredUpdate(const int cnt, const Point3& est, const Point3& gt) {
    ReplayUpdate u;
    u.cnt = cnt;
    u.ts = 1000000 + 600 * static_cast<uint64_t>(cnt);
    u.time_ms = 600 * cnt;
    u.est = est;
    u.gt = gt;
    u.err_cm = (est - gt).length();
    u.scored = true;
    return u;
}

TEST(RunReport, theStoreyOfAHeightIsTheOneWithTheNearestFloor) {
    const RunReport r = makeReport();
    struct Case {
        float z_cm;
        int storey;
    };
    // Half-way heights go to the lower storey.
    for (const Case c :
         {Case{-50, 0}, Case{0, 0}, Case{189, 0}, Case{190, 0}, Case{191, 1}, Case{549, 1}, Case{550, 1},
          Case{551, 2}, Case{890, 2}, Case{891, 3}, Case{1060, 3}, Case{5000, 3}}) {
        EXPECT_EQ(r.storeyOf(c.z_cm), c.storey) << c.z_cm;
    }
}

TEST(RunReport, writesOneCsvRowPerScoredUpdateAfterTheHeader) {
    RunReport r = makeReport();
    std::ostringstream csv;
    r.writeCsvTo(csv);
    ReplayUpdate unscored;
    unscored.cnt = 1;
    r.onUpdate(unscored);
    r.onUpdate(scoredUpdate(11, Point3(100, 200, 380), Point3(130, 240, 380)));
    r.onUpdate(scoredUpdate(12, Point3(1234.5f, 20, 700), Point3(1234.5f, 20, 1060)));

    EXPECT_EQ(csv.str(), std::string(RunReport::CSV_HEADER) + "\n" +
                             "11,1006600,6600,100.00,200.00,380.00,130.00,240.00,380.00,50.00,1,1\n"
                             "12,1007200,7200,1234.50,20.00,700.00,1234.50,20.00,1060.00,360.00,2,3\n");
    EXPECT_EQ(r.getUpdates(), 3);
    EXPECT_EQ(r.getScored().size(), 2u);
    EXPECT_DOUBLE_EQ(r.getRightStoreyShare(), 0.5);
}

TEST(RunReport, summarisesTheErrorsInMetres) {
    RunReport r = makeReport();
    for (int i = 0; i < 10; ++i) {
        ReplayUpdate u;
        u.cnt = i + 1;
        r.onUpdate(u);
    }
    // Errors of 1, 2, 3 and 4 m on the right storey, then 3.8 m a storey off.
    for (int k = 1; k <= 4; ++k) r.onUpdate(scoredUpdate(10 + k, Point3(100.0f * k, 0, 0), Point3(0, 0, 0)));
    r.onUpdate(scoredUpdate(15, Point3(0, 0, 380), Point3(0, 0, 0)));

    std::ostringstream out;
    r.writeSummary(out, "walk", 1.25, 4.0, 100.0);
    const std::string s = out.str();
    EXPECT_NE(s.find("summary of walk\n"), std::string::npos) << s;
    EXPECT_NE(s.find("updates:          15 (5 scored)"), std::string::npos) << s;
    // Sorted 1, 2, 3, 3.8, 4 m: the median is the third, the 75th percentile the fourth.
    EXPECT_NE(s.find("error median:     3.00 m"), std::string::npos) << s;
    EXPECT_NE(s.find("error 75th pct:   3.80 m"), std::string::npos) << s;
    EXPECT_NE(s.find("error max:        4.00 m"), std::string::npos) << s;
    EXPECT_NE(s.find("right storey:     80.0 %"), std::string::npos) << s;
    EXPECT_NE(s.find("run time:         5.25 s (start-up 1.25 s, replay 4.00 s)"), std::string::npos) << s;
    EXPECT_NE(s.find("real-time factor: 25.0 (100.0 s of recording)"), std::string::npos) << s;
}

// The competition's score: per update the horizontal error plus 15 m per
// storey between the estimate's storey and the true one, then the 75th
// percentile of these. The vertical error within a storey counts for
// nothing, a storey off for 15 m whatever the heights.
TEST(RunReport, theCompetitionScoreAddsFifteenMetresPerStoreyToTheHorizontalError) {
    struct Case {
        Point3 est, gt;
        double score_m;
    };
    const Case cases[] = {
        {Point3(300, 400, 100), Point3(0, 0, 0), 5},   // 5 m across, 1 m up: the same storey
        {Point3(0, 0, 380), Point3(0, 0, 0), 15},      // right above: one storey off
        {Point3(100, 0, 720), Point3(0, 0, 0), 31},    // 1 m and two storeys off
        {Point3(0, 200, 1060), Point3(0, 0, 1060), 2}, // on the top storey
        {Point3(600, 800, 0), Point3(0, 0, 0), 10},
    };
    RunReport r = makeReport();
    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        EXPECT_DOUBLE_EQ(RunReport::competitionError_m(c.est, c.gt, r.storeyOf(c.est.z), r.storeyOf(c.gt.z)),
                         c.score_m)
            << i;
        r.onUpdate(scoredUpdate(i + 1, c.est, c.gt));
    }
    // Sorted 2, 5, 10, 15, 31 m: the 75th percentile is the fourth value, as
    // for the error's 75th percentile (its errors 2, 3.8, 5.1, 7.27, 10 m give 7.27 m).
    EXPECT_DOUBLE_EQ(r.getCompetitionScore_m(), 15.0);
    std::ostringstream out;
    r.writeSummary(out, "walk", 1, 2, 3);
    EXPECT_NE(out.str().find("  error 75th pct:   7.27 m\n"
                             "  error max:        10.00 m\n"
                             "  right storey:     60.0 % of scored updates\n"
                             "  competition score: 15.00 m\n"
                             "  run time:"),
              std::string::npos)
        << out.str();

    EXPECT_TRUE(std::isnan(makeReport().getCompetitionScore_m()));
}

// Two particles walking 1 m along x per update, one on storey 0 and one on
// storey 2, equally weighted until update 3 rules out the upper one. Each
// update is recorded by `smoother` as the filter would record it.
class TwoStoreys {
public:
    explicit TwoStoreys(Smoother& smoother) : smoother(smoother), particles(2) {}

    void record(const int update, const double upperWeight) {
        for (size_t i = 0; i < 2; ++i) {
            particles[i].state.pCur = Point3(100.0f * static_cast<float>(update), 0, i == 0 ? 0.0f : 720.0f);
            particles[i].weight = i == 0 ? 1.0 - upperWeight : upperWeight;
        }
        smoother.record(particles);
    }

private:
    Smoother& smoother;
    std::vector<Orvel::Particle<MyState>> particles;
};

TEST(RunReport, withASmootherEachRowWaitsForItsSmoothedEstimateAndTheSummaryGainsABlock) {
    Smoother smoother({Method::Smoothing::FixedLag, 1});
    TwoStoreys walk(smoother);
    RunReport r = makeReport();
    r.smoothWith(smoother);
    std::ostringstream csv;
    r.writeCsvTo(csv);
    const std::string header = std::string(RunReport::CSV_HEADER) + RunReport::CSV_SMOOTHED_COLUMNS + "\n";

    walk.record(1, 0.5);
    ReplayUpdate unscored;
    unscored.cnt = 1;
    r.onUpdate(unscored);
    walk.record(2, 0.5);
    r.onUpdate(scoredUpdate(2, Point3(200, 0, 360), Point3(200, 0, 0)));
    // Update 2 is settled by update 3's evidence.
    EXPECT_EQ(csv.str(), header);
    walk.record(3, 0);
    r.onUpdate(scoredUpdate(3, Point3(300, 0, 0), Point3(300, 0, 0)));
    const std::string row2 =
        "2,1001200,1200,200.00,0.00,360.00,200.00,0.00,0.00,360.00,1,0,200.00,0.00,0.00,0.00,0\n";
    EXPECT_EQ(csv.str(), header + row2);
    // The last update's estimate comes from the final history.
    r.finishSmoothing();
    const std::string row3 =
        "3,1001800,1800,300.00,0.00,0.00,300.00,0.00,0.00,0.00,0,0,300.00,0.00,0.00,0.00,0\n";
    EXPECT_EQ(csv.str(), header + row2 + row3);
    r.finishSmoothing();
    EXPECT_EQ(csv.str(), header + row2 + row3);

    ASSERT_EQ(r.getScored().size(), 2u);
    EXPECT_TRUE(r.getScored()[0].smoothed);
    EXPECT_EQ(r.getScored()[0].smoothedEst, Point3(200, 0, 0));
    EXPECT_EQ(r.getSmoothedErrors().getCount(), 2u);

    std::ostringstream out;
    r.writeSummary(out, "walk", 1, 2, 3);
    const std::string s = out.str();
    // The filter's figures stay; the smoothed block follows them.
    EXPECT_NE(s.find("  error median:     3.60 m\n"
                     "  error 75th pct:   3.60 m\n"
                     "  error max:        3.60 m\n"
                     "  right storey:     50.0 % of scored updates\n"
                     "  competition score: 15.00 m\n"
                     "  smoothed:         fixed lag of 1 update\n"
                     "    error median:   0.00 m\n"
                     "    error 75th pct: 0.00 m\n"
                     "    error max:      0.00 m\n"
                     "    right storey:   100.0 % of scored updates\n"
                     "    competition score: 0.00 m\n"
                     "  run time:"),
              std::string::npos)
        << s;
}

TEST(RunReport, withoutASmootherNoRowWaitsAndTheSummaryHasNoSmoothedBlock) {
    RunReport r = makeReport();
    std::ostringstream csv;
    r.writeCsvTo(csv);
    r.onUpdate(scoredUpdate(11, Point3(100, 200, 380), Point3(130, 240, 380)));
    EXPECT_EQ(csv.str(), std::string(RunReport::CSV_HEADER) + "\n" +
                             "11,1006600,6600,100.00,200.00,380.00,130.00,240.00,380.00,50.00,1,1\n");
    r.finishSmoothing();
    const std::string rows = csv.str();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2);
    EXPECT_FALSE(r.isSmoothing());
    std::ostringstream out;
    r.writeSummary(out, "walk", 1, 2, 3);
    EXPECT_EQ(out.str().find("smoothed"), std::string::npos) << out.str();
}

TEST(RunReport, aSmoothedRunWithoutScoredUpdatesSaysSoAndTheHeaderCannotChangeAfterItIsWritten) {
    Smoother smoother({Method::Smoothing::ForwardBackward, 0});
    RunReport r = makeReport();
    r.smoothWith(smoother);
    std::ostringstream out;
    r.writeSummary(out, "walk", 1, 2, 3);
    EXPECT_NE(out.str().find("  updates:          0 (0 scored)\n"
                             "  error:            none scored\n"
                             "  smoothed:         forward-backward over the whole history\n"
                             "    error:          none scored\n"),
              std::string::npos)
        << out.str();

    RunReport late = makeReport();
    std::ostringstream csv;
    late.writeCsvTo(csv);
    EXPECT_THROW(late.smoothWith(smoother), std::logic_error);
}

TEST(RunPlot, drawsEveryStoreyInMetresWithTheSameLegendAndTheErrorDistribution) {
    Helper::VordaFloors floors;
    floors.f0().addObstacle(Line2(0, 0, 1000, 0));
    floors.f3().addObstacle(Line2(0, 0, 0, 500));
    RunReport r = makeReport();
    r.onUpdate(scoredUpdate(11, Point3(150, 250, 0), Point3(100, 200, 0)));
    r.onUpdate(scoredUpdate(12, Point3(150, 250, 0), Point3(100, 300, 0)));

    const std::string script = RunPlot::makeScript("/tmp/it's.png", "run", r, floors);
    EXPECT_NE(script.find("set terminal pngcairo"), std::string::npos);
    EXPECT_NE(script.find("set output '/tmp/it''s.png'"), std::string::npos);
    EXPECT_NE(script.find("set xlabel 'x [m]'"), std::string::npos);
    EXPECT_NE(script.find("set ylabel 'y [m]'"), std::string::npos);
    EXPECT_NE(script.find("set xlabel 'error [m]'"), std::string::npos);
    // Walls and positions in metres.
    EXPECT_NE(script.find("$walls0 << EOD\n0.00 0.00\n10.00 0.00\n\nEOD\n"), std::string::npos) << script;
    EXPECT_NE(script.find("$gt0 << EOD\n1.00 2.00\n1.00 3.00\nEOD\n"), std::string::npos) << script;
    EXPECT_NE(script.find("$est0 << EOD\n1.50 2.50\n1.50 2.50\nEOD\n"), std::string::npos) << script;
    // Storeys without data keep the legend through key entries.
    for (int f = 0; f < 4; ++f)
        EXPECT_NE(script.find("set title 'storey " + std::to_string(f)), std::string::npos);
    EXPECT_NE(script.find("keyentry with lines lc '#999999' lw 1 title 'walls'"), std::string::npos);
    EXPECT_NE(script.find("keyentry with lines lc '#009900' lw 2.5 title 'ground truth'"), std::string::npos);
    EXPECT_NE(script.find("$cdf with steps"), std::string::npos);
    EXPECT_NE(script.find("unset multiplot"), std::string::npos);
}

// gnuplot refuses a panel of key entries only: a storey without walls and
// data, and the distribution of a run without scored updates, still draw.
TEST(RunPlot, installedGnuplotDrawsARunWithoutScoredUpdatesOrWalls) {
    if (!Orvel::Process::isExecutable(Orvel::Gnuplot::DEFAULT_PROGRAM))
        GTEST_SKIP() << "no gnuplot installed";
    TempDir dir;
    const std::string png = dir.getPath() + "/empty.png";
    RunReport r = makeReport();
    ReplayUpdate unscored;
    unscored.cnt = 1;
    r.onUpdate(unscored);
    testing::internal::CaptureStderr();
    RunPlot::write(Orvel::Gnuplot::DEFAULT_PROGRAM, png, "run", r, Helper::VordaFloors());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

} // namespace
