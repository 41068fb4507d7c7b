// The figures that compare runs, against values worked out by hand on tiny
// inputs, and the JSON summary built from them.

#include "app/eval/RunMetrics.h"
#include "Orvel/math/statistics/Statistics.h"
#include "app/eval/ReplayUpdate.h"
#include "app/eval/RunReport.h"
#include "app/eval/RunSummaryJson.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridShortestPath.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/positioning/grid/TestNode.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using G = Grid<TestNode>;

// Two corridors along x from 0 to 200 cm, at y = 0 and y = 100, 20 cm nodes
// linked to their 4 neighbours; the wall between them has a gap at x = 200
// only. From (0, 0) to (0, 100) it is 1 m straight and 5 m on foot.
G corridorsWithAGap() {
    // Nodes get their indexes in the order they are added: 0 to 10 for the corridor at y = 0, 11
    // to 21 for y = 100 and 22 to 25 for the gap. The tie tests below depend on this order,
    // because the lower index wins between equally near nodes.
    G g(20);
    for (const int y : {0, 100})
        for (int x = 0; x <= 200; x += 20) g.add(TestNode(x, y, 0));
    // The gap column runs from y = 20 to 80 only, as (200, 0) and (200, 100) already belong to the
    // corridors and must not be added twice.
    for (int y = 20; y < 100; y += 20) g.add(TestNode(200, y, 0));
    // Linking has to wait until all nodes exist, otherwise a lookup would miss neighbours that are
    // added later. Each pass makes one-way links from g[i]; the way back comes when the neighbour
    // has its own turn.
    for (int i = 0; i < g.getNumNodes(); ++i) {
        for (const auto& [dx, dy] :
             {std::pair{20, 0}, std::pair{-20, 0}, std::pair{0, 20}, std::pair{0, -20}}) {
            // A null pointer means no node lies at that position, as beyond the corridor ends or
            // inside the wall. The wall is nothing more than these absent nodes.
            TestNode* o = g.getNodePtrFor(GridPoint(g[i].x_cm + dx, g[i].y_cm + dy, 0));
            if (o != nullptr) g.connectUniDir(g[i], *o);
        }
    }
    return g;
}

// Positions are in cm. err_cm is the full 3D distance, height included, while the competition
// error tested below uses only the horizontal part plus the storeys. Both storeys default to 0, so
// tests without a storey error can leave them out.
ScoredUpdate scored(const Point3& est, const Point3& gt, const int estStorey = 0, const int gtStorey = 0) {
    ScoredUpdate s;
    s.est = est;
    s.gt = gt;
    s.err_cm = (est - gt).length();
    s.estStorey = estStorey;
    s.gtStorey = gtStorey;
    return s;
}

TEST(RunMetrics, percentilesFollowTheRuleOfTheStatisticsLines) {
    const std::vector<std::vector<double>> sets = {
        {4}, {1, 2}, {3, 1, 2}, {5, 1, 4, 2, 3}, {9, 1, 8, 2, 7, 3, 6, 4, 5, 10, 12, 11, 0.5}};
    // Taken by value, because the copy is sorted below while the constant sets stay as they are.
    for (std::vector<double> values : sets) {
        Orvel::Statistics<double> stats;
        for (const double v : values) stats.add(v);
        // percentile gets ascending values, whereas the statistics object was fed in the original
        // order. Both have to pick the very same element, hence the exact comparison instead of a
        // tolerance.
        std::sort(values.begin(), values.end());
        for (const double q : {0.0, 0.5, 0.75, 0.9, 0.95})
            EXPECT_EQ(RunMetrics::percentile(values, q), stats.getQuantile(q)) << values.size() << " " << q;
    }
    EXPECT_TRUE(std::isnan(RunMetrics::percentile({}, 0.5)));
    // With two values and q = 1 the position would be trunc(2 * 1.0) = 2, one past the last index,
    // so the result is NaN and not the maximum.
    EXPECT_TRUE(std::isnan(RunMetrics::percentile({1, 2}, 1.0)));
}

TEST(RunMetrics, errorFiguresOfTenErrorsInAnyOrder) {
    // Sorted 1 ... 10 m: positions trunc(10 q) are 5, 7, 9 and 9.
    const ErrorFigures f = RunMetrics::errorFigures({7, 3, 10, 1, 9, 2, 8, 4, 6, 5});
    EXPECT_EQ(f.median_m, 6);
    EXPECT_EQ(f.p75_m, 8);
    EXPECT_EQ(f.p90_m, 10);
    EXPECT_EQ(f.p95_m, 10);
    EXPECT_EQ(f.max_m, 10);
    // The squares of 1 to 10 add up to 385, and the mean is taken over all ten errors.
    EXPECT_DOUBLE_EQ(f.rms_m, std::sqrt(385.0 / 10));

    // With a single error trunc(1 * q) is 0 for each q below 1, so all percentiles are that error.
    const ErrorFigures one = RunMetrics::errorFigures({-0.0 + 2.5});
    EXPECT_EQ(one.median_m, 2.5);
    EXPECT_EQ(one.p95_m, 2.5);
    EXPECT_DOUBLE_EQ(one.rms_m, 2.5);

    const ErrorFigures none = RunMetrics::errorFigures({});
    for (const double v : {none.median_m, none.p75_m, none.p90_m, none.p95_m, none.max_m, none.rms_m})
        EXPECT_TRUE(std::isnan(v));
}

TEST(RunMetrics, theCompetitionCountsTheHorizontalErrorAndFifteenMetresPerStorey) {
    struct Case {
        ScoredUpdate s;
        double error_m;
    };
    // The storey difference counts by its size and not its sign: estimates two storeys too low and
    // two too high both cost 30 m. In the third case the horizontal part is 300 - 100 = 200 cm,
    // which gives 2 + 30 = 32 m although the heights are 7.2 m apart.
    const Case cases[] = {
        // 3-4-5 m horizontally; the height differs within the storey and is not counted.
        {scored(Point3(300, 400, 150), Point3(0, 0, 0)), 5},
        {scored(Point3(0, 0, 380), Point3(0, 0, 0), 1, 0), 15},
        {scored(Point3(100, 0, 0), Point3(300, 0, 720), 0, 2), 2 + 30},
        {scored(Point3(0, -50, 720), Point3(0, 0, 0), 2, 0), 0.5 + 30},
    };
    std::vector<ScoredUpdate> all;
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(RunMetrics::competitionError_m(c.s), c.error_m) << c.error_m;
        all.push_back(c.s);
    }
    // Sorted 5, 15, 30.5, 32: the 75th percentile is the fourth.
    EXPECT_DOUBLE_EQ(RunMetrics::competitionScore_m(all), 32);
    all.push_back(scored(Point3(0, 0, 0), Point3(0, 100, 0)));
    // Sorted 1, 5, 15, 30.5, 32: position trunc(3.75) = 3.
    EXPECT_DOUBLE_EQ(RunMetrics::competitionScore_m(all), 30.5);
    EXPECT_TRUE(std::isnan(RunMetrics::competitionScore_m({})));
}

TEST(GridDistances, theWalkingDistanceGoesRoundTheWallThroughTheGap) {
    const G g = corridorsWithAGap();
    GridDistances<TestNode> d(g);
    struct Case {
        Point3 from;
        Point3 to;
        double walking_cm;
    };
    // The first route is 200 cm along the lower corridor, 100 cm through the gap and 200 cm back.
    // From x = 100 it is 100 + 100 + 100. In the last case both ends snap to node (0, 0), so the
    // walk is 0 although the points are almost 6 cm apart.
    const Case cases[] = {
        {Point3(0, 0, 0), Point3(0, 100, 0), 500},
        {Point3(0, 100, 0), Point3(0, 0, 0), 500},
        {Point3(100, 0, 0), Point3(100, 100, 0), 300},
        // At the gap the walk is straight.
        {Point3(200, 0, 0), Point3(200, 100, 0), 100},
        // Both ends off the nodes: the nearest ones count, (20, 0) and (180, 100).
        {Point3(27, 6, 0), Point3(173, 92, 0), 180 + 100 + 20},
        {Point3(5, 3, 0), Point3(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(d.walking_cm(c.from, c.to), c.walking_cm) << c.walking_cm;
        // Asked again, the kept route answers the same.
        EXPECT_DOUBLE_EQ(d.walking_cm(c.from, c.to), c.walking_cm) << c.walking_cm;
    }
    // Half the diagonal of a 20 cm cell, about 14.14 cm: the farthest a point on the floor can be
    // from the nearest node where all four corners of its cell exist.
    EXPECT_DOUBLE_EQ(d.offGridLimit_cm(), 10 * std::sqrt(2.0));
}

TEST(GridDistances, theNearestNodeIsTheLinearSearchsLowestIndexOnATie) {
    const G g = corridorsWithAGap();
    const GridDistances<TestNode> d(g);
    // The linear search is the reference. The faster lookup must return the same index, also on a
    // tie: (110, 50, 0) is equally far from four corridor nodes, and (100, 50, 0) is 50 cm from
    // both node 5 and node 16.
    const GridShortestPath<TestNode> linear(g);
    // Half-way between two nodes, between four, in the wall, far outside.
    for (const Point3& p : {Point3(10, 0, 0), Point3(190, 10, 0), Point3(200, 50, 0), Point3(100, 50, 0),
                            Point3(110, 50, 0), Point3(-300, 40, 90), Point3(61, 99, 0)}) {
        const GridDistances<TestNode>::Nearest n = d.nearest(p);
        EXPECT_EQ(n.node, linear.nearestNode(p)) << p.x << "," << p.y;
        EXPECT_NEAR(n.distance_cm,
                    GridShortestPath<TestNode>::distance_cm(g[n.node], GridPoint(p.x, p.y, p.z)), 1e-3);
    }
    const G empty(20);
    const GridDistances<TestNode> none(empty);
    // On an empty grid the index is -1, so a caller has to check it before using it to access a
    // node.
    EXPECT_EQ(none.nearest(Point3(0, 0, 0)).node, -1);
}

TEST(RunMetrics, gridFiguresOfAFewUpdatesAroundTheWall) {
    G g = corridorsWithAGap();
    // A node linked to nothing: no walk leads there.
    g.add(TestNode(600, 600, 0));
    const std::vector<ScoredUpdate> updates = {
        scored(Point3(0, 0, 0), Point3(0, 100, 0)),     // 5 m
        scored(Point3(200, 0, 0), Point3(200, 100, 0)), // 1 m
        scored(Point3(5, 3, 0), Point3(0, 0, 0)),       // 0 m
        // In the wall, 50 cm from both corridors: off the grid, and the lower
        // corridor's node comes first.
        scored(Point3(100, 50, 0), Point3(100, 100, 0)), // 3 m
        // 14 cm from a node is on the grid, 14.5 cm off it.
        scored(Point3(0, 14, 0), Point3(40, 0, 0)),       // 0.4 m
        scored(Point3(40, 100, 14.5f), Point3(40, 0, 0)), // 4.2 m
        scored(Point3(600, 600, 0), Point3(0, 0, 0)),     // no route
    };
    // The fourth update snaps to (100, 0), the lower index of the tie, and walks 300 cm to (100,
    // 100). Had it snapped to the upper corridor, its walk would be 0. The sixth goes 160 + 100 +
    // 160 = 420 cm.
    const GridFigures f = RunMetrics::gridFigures(g, updates);
    // Sorted 0, 0.4, 1, 3, 4.2, 5 m: positions 3 and 4.
    EXPECT_DOUBLE_EQ(f.walkingMedian_m, 3);
    // The unreachable update is left out of the percentiles. Counted as an infinite seventh value,
    // it would move the 75th percentile to position trunc(5.25) = 5 and thus to 5 m.
    EXPECT_DOUBLE_EQ(f.walkingP75_m, 4.2);
    EXPECT_EQ(f.unreachable, 1);
    // The share is over all seven updates, the unreachable one included. Off the grid are the
    // point in the wall and the one 14.5 cm above its node.
    EXPECT_DOUBLE_EQ(f.offGridShare, 2.0 / 7);

    const GridFigures none = RunMetrics::gridFigures(g, {});
    EXPECT_TRUE(std::isnan(none.walkingMedian_m));
    EXPECT_TRUE(std::isnan(none.offGridShare));
    // A count of nothing is 0, unlike the median and the share, which have no value without
    // updates.
    EXPECT_EQ(none.unreachable, 0);
}

// A report of `storeys` with 10 unscored updates and then `scored` ones.
RunReport reportOf(const std::vector<std::pair<Point3, Point3>>& scoredUpdates) {
    // The updates below are given no storey; the two heights 0 and 380 cm are all the report is
    // told about storeys.
    RunReport r({0, 380});
    int cnt = 0;
    for (; cnt < 10; ++cnt) {
        ReplayUpdate u;
        u.cnt = cnt + 1;
        r.onUpdate(u);
    }
    for (const auto& [est, gt] : scoredUpdates) {
        ReplayUpdate u;
        // cnt is 10 after the first loop, so scored updates continue the numbering at 11.
        u.cnt = ++cnt;
        u.est = est;
        u.gt = gt;
        u.err_cm = (est - gt).length();
        u.scored = true;
        r.onUpdate(u);
    }
    return r;
}

TEST(RunSummaryJson, holdsTheReportsFiguresAndTheRunsNames) {
    const G g = corridorsWithAGap();
    const RunReport r = reportOf({{Point3(0, 0, 0), Point3(0, 100, 0)},
                                  {Point3(200, 0, 0), Point3(200, 100, 0)},
                                  {Point3(100, 0, 380), Point3(100, 100, 0)},
                                  {Point3(40, 0, 0), Point3(0, 0, 0)}});
    const RunSummaryJson::Run run{"walk", "tracking", "1a2b3c4d", "bergwerk", false, 0.5, 2.0, 50.0};
    // j is const, so nlohmann's operator[] cannot add a missing key, and reading an absent one is
    // undefined behaviour. Figures expected to be null below therefore have to be present in the
    // JSON, with null as their value.
    const RunSummaryJson::Json j = RunSummaryJson::make(r, g, run);

    EXPECT_EQ(j["run"], "walk");
    EXPECT_EQ(j["method"]["name"], "tracking");
    EXPECT_EQ(j["method"]["hash"], "1a2b3c4d");
    EXPECT_EQ(j["site"], "bergwerk");
    EXPECT_TRUE(j["truth"].is_null());
    // All updates count here, 10 unscored plus 4 scored, while the error figures use the scored
    // ones alone.
    EXPECT_EQ(j["updates"], 14);
    EXPECT_EQ(j["scored"], 4);
    EXPECT_EQ(j["incomplete"], false);
    // Errors 1, 1, sqrt(1^2 + 3.8^2), 0.4 m, the same values the summary's median comes from.
    const double third = std::sqrt(1 + 3.8 * 3.8);
    // The report keeps its errors in cm and the summary gives metres. Sorted they are 0.4, 1, 1
    // and about 3.93 m, so the median at position 2 is 1 and the 75th percentile at position 3 is
    // the largest.
    EXPECT_NEAR(j["error_m"]["median"].get<double>(), r.getErrors().getMedian() / 100, 1e-6);
    EXPECT_NEAR(j["error_m"]["median"].get<double>(), 1, 1e-6);
    EXPECT_NEAR(j["error_m"]["p75"].get<double>(), third, 1e-6);
    EXPECT_NEAR(j["error_m"]["max"].get<double>(), third, 1e-6);
    EXPECT_NEAR(j["error_m"]["rms"].get<double>(), std::sqrt((1 + 1 + third * third + 0.16) / 4), 1e-6);
    // Only the third of the four estimates, at a height of 380 cm against a truth at 0, is on the
    // wrong storey.
    EXPECT_DOUBLE_EQ(j["right_storey_share"].get<double>(), 0.75);
    // 1, 1, 1 + 15, 0.4 m.
    EXPECT_NEAR(j["competition_score_m"].get<double>(), 16, 1e-6);
    // Walks of 5, 1, 3 and 0.4 m; the third from a height 380 cm above the grid.
    EXPECT_NEAR(j["walking_error_m"]["median"].get<double>(), 3, 1e-6);
    // Sorted walks are 0.4, 1, 3 and 5 m, so positions 2 and 3 give 3 and 5. The height of the
    // third estimate makes it off the grid but does not lengthen its walk.
    EXPECT_NEAR(j["walking_error_m"]["p75"].get<double>(), 5, 1e-6);
    EXPECT_EQ(j["walking_error_m"]["unreachable"], 0);
    EXPECT_DOUBLE_EQ(j["off_grid_share"].get<double>(), 0.25);
    EXPECT_TRUE(j["lag_s"].is_null());
    EXPECT_TRUE(j["smoothed"].is_null());
    EXPECT_EQ(j["time_s"]["startup"], 0.5);
    EXPECT_EQ(j["time_s"]["replay"], 2.0);
    EXPECT_EQ(j["time_s"]["recording"], 50.0);
    // Recording time over replay time, 50 / 2; the startup time is not part of it.
    EXPECT_EQ(j["real_time_factor"], 25.0);
}

TEST(RunSummaryJson, figuresThatDoNotExistAreNull) {
    const G g = corridorsWithAGap();
    const RunReport r = reportOf({});
    // Replay and recording times of 0 leave the real time factor without a value, so it has to
    // become null instead of a division by zero.
    const RunSummaryJson::Run run{"walk", "defined", "00000000", "bergwerk", true, 0.5, 0, 0};
    const RunSummaryJson::Json j = RunSummaryJson::make(r, g, run);
    EXPECT_EQ(j["scored"], 0);
    EXPECT_EQ(j["incomplete"], true);
    // is_null looks at the stored value. A NaN kept as a number would also be printed as null by
    // nlohmann's dump, so the text alone could not tell the two apart.
    for (const char* k : {"median", "p75", "p90", "p95", "max", "rms"})
        EXPECT_TRUE(j["error_m"][k].is_null()) << k;
    for (const char* k : {"right_storey_share", "competition_score_m", "off_grid_share", "lag_s",
                          "error_median_at_lag_m", "real_time_factor"})
        EXPECT_TRUE(j[k].is_null()) << k;
    EXPECT_TRUE(j["walking_error_m"]["median"].is_null());

    const std::string text = j.dump();
    // The run's names are part of this text too, so a name containing "nan" would make these
    // searches fail.
    EXPECT_EQ(text.find("NaN"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(RunSummaryJson::number(std::nan("")).dump(), "null");
    EXPECT_EQ(RunSummaryJson::number(INFINITY).dump(), "null");
    EXPECT_EQ(RunSummaryJson::number(-INFINITY).dump(), "null");
    EXPECT_EQ(RunSummaryJson::number(1.5).dump(), "1.5");
}

// The names in `dir` that the summary's temporary files take: "NAME.tmp.XXXXXX".
std::vector<std::string> temporaryFiles(const std::string& dir) {
    std::vector<std::string> res;
    // The dot after "tmp" matters: names that merely end in ".tmp", such as those a later test
    // creates itself, are not counted. Subfolders are not searched.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) res.push_back(e.path());
    return res;
}

TEST(RunSummaryJson, isWrittenWholeUnderItsNameAndLeavesNoTemporaryFile) {
    const TempDir dir;
    const RunSummaryJson::Json j = {{"run", "walk"}, {"scored", 3}};
    const std::string file = dir.getPath() + "/run.json";
    // The name is already taken, so the write has to replace old content and not just create a
    // file.
    dir.write("run.json", "old");
    RunSummaryJson::write(file, j);
    // The bytes are fixed as well: an indent of two spaces and one newline at the end.
    EXPECT_EQ(readFile(file), j.dump(2) + "\n");
    EXPECT_EQ(RunSummaryJson::Json::parse(readFile(file)), j);
    EXPECT_EQ(temporaryFiles(dir.getPath()), std::vector<std::string>());

    // Through a symbolic link the file it points to is replaced, and the link stays.
    const std::string target = dir.write("target.json", "old");
    const std::string link = dir.getPath() + "/link.json";
    // The link's target is relative, so it has to be resolved from the link's own folder and not
    // from the working directory.
    std::filesystem::create_symlink("target.json", link);
    RunSummaryJson::write(link, j);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), j.dump(2) + "\n");
    EXPECT_EQ(temporaryFiles(dir.getPath()), std::vector<std::string>());

    // A device is written to directly.
    EXPECT_NO_THROW(RunSummaryJson::write("/dev/null", j));
    try {
        // On Linux each write to this device fails with "no space left", which shows that an error
        // on writing reaches the caller as an exception.
        RunSummaryJson::write("/dev/full", j);
        FAIL() << "the failed write passed";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot write the summary JSON file '/dev/full': No space left on device");
    }
}

TEST(RunSummaryJson, aFileThatCannotBeMadeIsNamedAndNothingIsLeftBehind) {
    const TempDir dir;
    const RunSummaryJson::Json j = {{"run", "walk"}};
    const std::string missing = dir.getPath() + "/no/such/folder/run.json";
    try {
        RunSummaryJson::write(missing, j);
        FAIL() << "a file in a missing folder was written";
    } catch (const Exception& e) {
        // Only the start of the message is compared here; what follows the file name is left open.
        EXPECT_NE(std::string(e.what()).find("cannot write the summary JSON file '" + missing + "'"),
                  std::string::npos)
            << e.what();
    }
    // A folder of that name stays.
    const std::string folder = dir.getPath() + "/taken.json";
    // The subfolder makes the folder non-empty, and finding it afterwards shows that the contents
    // survived too.
    std::filesystem::create_directories(folder + "/inside");
    try {
        RunSummaryJson::write(folder, j);
        FAIL() << "a folder was replaced";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the summary JSON file '" + folder + "' is a directory, expected a file name");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
    EXPECT_EQ(temporaryFiles(dir.getPath()), std::vector<std::string>());
}

TEST(RunSummaryJson, whatLiesUnderATemporaryNameIsNeverWrittenThrough) {
    const TempDir dir;
    const RunSummaryJson::Json j = {{"run", "walk"}};
    // A link under the name the summary was once made in, and a file of an input's name.
    const std::string victim = dir.write("victim.txt", "keep me");
    const std::string file = dir.getPath() + "/summary.json";
    // The link is planted under the plain name plus ".tmp". Had the summary been written through
    // that name, the text would have ended up in victim.txt.
    std::filesystem::create_symlink(victim, file + ".tmp");
    const std::string input = dir.write("turns", "1;2;3\n");
    const std::string inputTmp = dir.write("turns.tmp", "4;5;6\n");
    // The first output does not exist yet and the second is a file with content, so both creating
    // and replacing are covered, each with its ".tmp" neighbour in place.
    for (const std::string& out : {file, input}) {
        RunSummaryJson::write(out, j);
        // symlink_status does not follow links, so an output that had become a link would fail
        // here even if it led to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out))) << out;
        EXPECT_EQ(RunSummaryJson::Json::parse(readFile(out)), j) << out;
    }
    EXPECT_EQ(readFile(victim), "keep me");
    // The planted link itself must also remain, neither removed nor renamed into the output.
    EXPECT_EQ(std::filesystem::read_symlink(file + ".tmp"), victim);
    EXPECT_EQ(readFile(inputTmp), "4;5;6\n");
    EXPECT_EQ(temporaryFiles(dir.getPath()), std::vector<std::string>());
}

} // namespace
