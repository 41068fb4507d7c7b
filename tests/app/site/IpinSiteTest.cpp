// The IPIN 2023 museum (measurements/ipin2023, written by
// tools/make_ipin2023.py from the competition's data set: Torres-Sospedra et
// al., Zenodo, doi:10.5281/zenodo.8362205). Its site builds a grid on the
// three measured storey heights, every reference point of its four walks
// stands on a walkable node of its storey, the well joins floor 0 to floor
// -2, and the multi-storey walk's way down the well replays through the
// program with the recording's truth on both floors.

#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/eval/WalkedPaths.h"
#include "app/radio/Settings.h"
#include "app/site/SiteFile.h"
#include "tests/app/eval/ProgramRun.h"
#include "tests/app/site/LoadedSiteGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string IPIN_DIR = SOURCE_DIR + "/measurements/ipin2023";
const std::string IPIN_SITE = IPIN_DIR + "/site.toml";

class IpinSite : public LoadedSiteGrid<IPIN_SITE> {
protected:
    // The storey node nearest to the plan point at height z, within `reach_cm`.
    static const MyGridNode* nodeNear(const float x, const float y, const float z, const float reach_cm) {
        const MyGridNode* best = nullptr;
        float bestD = reach_cm;
        for (int i = 0; i < grid->getNumNodes(); ++i) {
            const MyGridNode& n = (*grid)[i];
            if (n.z_cm != z) continue;
            const float d = std::hypot(n.x_cm - x, n.y_cm - y);
            if (d <= bestD) {
                bestD = d;
                best = &n;
            }
        }
        return best;
    }
};

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines(text)) {
        if (line.empty() || line[0] == '#' || startsWith(line, "update")) continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, ',');) cols.push_back(c);
        rows.push_back(cols);
    }
    return rows;
}

} // namespace

TEST_F(IpinSite, BuildsThreeStoreysAtTheMeasuredHeightsJoinedThroughTheWell) {
    EXPECT_EQ(floors->heights_cm(), (std::vector<float>{-580, -280, 0}));

    std::map<float, int> perHeight;
    int between = 0;
    for (int i = 0; i < grid->getNumNodes(); ++i) {
        const MyGridNode& n = (*grid)[i];
        if (n.z_cm == -580 || n.z_cm == -280 || n.z_cm == 0) {
            ++perHeight[n.z_cm];
            // the footprint: the map's reference points 9001 to 9008 with a margin
            EXPECT_GT(n.x_cm, 620);
            EXPECT_LT(n.x_cm, 12860);
            EXPECT_GT(n.y_cm, 1720);
            EXPECT_LT(n.y_cm, 5420);
        } else {
            ++between;
            // flights and landings lie in the well (1160..1700, 1860..2400)
            EXPECT_GE(n.x_cm, 1160) << n.asString();
            EXPECT_LE(n.x_cm, 1700) << n.asString();
            EXPECT_GE(n.y_cm, 1860) << n.asString();
            EXPECT_LE(n.y_cm, 2400) << n.asString();
        }
    }
    // Trimming starts on floor 0: the floors below survive only through the
    // well, and each keeps nearly all of its open hall (about 612 x 184 cells).
    ASSERT_EQ(perHeight.size(), 3u);
    for (const auto& [z, n] : perHeight) EXPECT_GT(n, 100000) << "storey at " << z << " cm";
    EXPECT_GT(between, 100);

    // The well's void is walled off on floor 0 and floor -2; its corner is
    // open there, and at its south-west corner on floor -1.
    EXPECT_EQ(nodeNear(1300, 2000, 0, 1), nullptr);
    EXPECT_EQ(nodeNear(1300, 2000, -580, 1), nullptr);
    EXPECT_NE(nodeNear(1640, 2340, 0, 1), nullptr);
    EXPECT_NE(nodeNear(1640, 2340, -580, 1), nullptr);
    EXPECT_NE(nodeNear(1200, 1900, -280, 1), nullptr);
    EXPECT_EQ(nodeNear(1640, 2340, -280, 1), nullptr);
}

TEST_F(IpinSite, EveryReferencePointOfTheWalksStandsOnAWalkableNodeOfItsStorey) {
    // walk, its waypoints, and the storey indices they stand on
    const std::vector<std::tuple<std::string, size_t, std::set<int>>> walks = {{"trial01r01", 14, {2}},
                                                                               {"trial01r03", 14, {2}},
                                                                               {"trial21r01", 10, {0}},
                                                                               {"trial52r01", 12, {0, 2}}};
    for (const auto& [walk, markers, storeys] : walks) {
        SCOPED_TRACE(walk);
        const std::vector<int>& ids = WalkedPaths::get(walk);
        EXPECT_EQ(ids.size(), markers);
        std::set<int> seen;
        for (const int id : ids) {
            const auto it = floors->gtwp.find(id);
            ASSERT_NE(it, floors->gtwp.end()) << id;
            const Point3& p = it->second;
            // a reference point is off the raster by at most half a cell's diagonal
            EXPECT_NE(nodeNear(p.x, p.y, p.z, 14.2f), nullptr)
                << "waypoint " << id << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
            seen.insert(Helper::getFloorNrFloat(p.z));
        }
        EXPECT_EQ(seen, storeys);
    }
}

TEST_F(IpinSite, SurveyHoldsTheSixBeaconsAtTheirPublishedFloorsAndLearntAccessPoints) {
    const Settings& survey = settings.table();
    EXPECT_GT(survey.aps.size(), 10u);
    ASSERT_EQ(survey.beacons.size(), 6u);
    std::multiset<float> beaconHeights;
    for (const auto& [mac, b] : survey.beacons) beaconHeights.insert(b->z);
    // BLE1 and BLE2 on floor 0, BLE3 to BLE6 on floor -2
    EXPECT_EQ(beaconHeights, (std::multiset<float>{-580, -580, -580, -580, 0, 0}));
    for (const auto& [mac, ap] : survey.aps) {
        EXPECT_TRUE(ap->z == -580 || ap->z == -280 || ap->z == 0) << "an access point at " << ap->z << " cm";
    }
}

// Trial 52 from 50 s to 92 s: the end of the wait on floor 0 at point 13,
// down the well to point 14 on floor -2 and on towards point 15. Shortened so
// that the replay stays quick; the step and turn times count from the log's
// first record, so they move with the cut.
TEST(IpinSiteProgram, ReplaysTheMultiStoreyWalkDownTheWellAgainstItsRecordedTruth) {
    requireProgram();
    const std::string from = IPIN_DIR + "/trial52r01";
    const std::string logName = "IPIN2023_T3_TrainingTrial52_repetition01.csv";
    constexpr long long FROM_ms = 50000, TO_ms = 92000;
    const TempDir dir;
    const auto time = [](const std::string& line, const char sep) {
        return std::stoll(line.substr(0, line.find(sep)));
    };
    long long logFirst = -1, keptFirst = -1;
    {
        std::ifstream in(from + "/" + logName);
        ASSERT_TRUE(in) << from + "/" + logName;
        std::ofstream out(dir.getPath() + "/" + logName);
        for (std::string line; std::getline(in, line);) {
            const long long ts = time(line, ';');
            if (logFirst < 0) logFirst = ts;
            if (ts < FROM_ms || ts > TO_ms) continue;
            if (keptFirst < 0) keptFirst = ts;
            out << line << "\n";
        }
    }
    ASSERT_GT(keptFirst, logFirst);
    for (const std::string name : {"Steps2.txt", "Turns.txt"}) {
        std::ifstream in(from + "/" + name);
        ASSERT_TRUE(in) << from + "/" + name;
        std::ofstream out(dir.getPath() + "/" + name);
        int kept = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            const long long t = time(line, ';') + logFirst;
            if (t < keptFirst || t > TO_ms) continue;
            const size_t sep = line.find(';');
            out << t - keptFirst << (sep == std::string::npos ? "" : line.substr(sep)) << "\n";
            ++kept;
        }
        EXPECT_GT(kept, 10) << name;
    }
    std::filesystem::copy_file(from + "/truth.csv", dir.getPath() + "/truth.csv");

    const std::string csv = dir.getPath() + "/run.csv";
    const ProgramRun r = runProgram({"--headless", "--site", IPIN_SITE, "--data", dir.getPath(), "--sequence",
                                     "13,14", "--truth", "recording", "--csv", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  site:             ipin2023"), std::string::npos) << r.out;

    // The recorded truth starts on floor 0 (storey 2) at point 13, passes
    // floor -1 on the way down (it is interpolated in time between the points)
    // and ends on floor -2 (storey 0) between points 14 and 15; at the points
    // its heights are the site's.
    const auto rows = csvRows(readFile(csv));
    ASSERT_GT(rows.size(), 60u);
    std::set<std::string> truthStoreys, truthHeights;
    for (const auto& cols : rows) {
        ASSERT_EQ(cols.size(), 12u);
        truthStoreys.insert(cols[11]);
        // the truth file knows nothing of the minute before the first point: those updates are not scored
        EXPECT_GE(std::stod(cols[1]), 60445);
        if (std::stod(cols[1]) < 88229) continue;
        truthHeights.insert(cols[8]);
        const double x = std::stod(cols[6]);
        const double y = std::stod(cols[7]);
        EXPECT_TRUE(x >= 1334 && x <= 1855 && y >= 2452 && y <= 3274) << "truth at " << x << ", " << y;
    }
    EXPECT_EQ(truthStoreys, (std::set<std::string>{"0", "1", "2"}));
    EXPECT_EQ(truthHeights, (std::set<std::string>{"-580.00"}));
    EXPECT_EQ(rows.front()[11], "2");
    EXPECT_EQ(rows.back()[11], "0");
}

namespace {

// The shipped fingerprints are learnt from trials 01 repetition 01 and 21;
// repetition 03, walked with the other phone, is found with them on its
// storey all the way (5.2 m median with 2000 particles when written; without
// the fingerprints the same walk is lost by 15 m and more). A method that
// asks for fingerprints on a site without them is refused with the site named.
TEST(IpinSiteProgram, TheFingerprintMethodFindsTheOtherPhonesWalkAndNeedsASiteWithFingerprints) {
    const ProgramRun r =
        runProgram({"--headless", "--site", IPIN_SITE, "--dataset", "trial01r03", "--truth", "recording",
                    "--method", SOURCE_DIR + "/methods/fingerprints.toml", "--set", "filter.particles=2000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto figure = [&](const std::string& label) {
        const size_t at = r.out.find(label);
        EXPECT_NE(at, std::string::npos) << label << "\n" << r.out;
        return at == std::string::npos ? -1.0 : std::stod(r.out.substr(at + label.size()));
    };
    EXPECT_LT(figure("error median:"), 10.0);
    EXPECT_GT(figure("right storey:"), 95.0);

    const ProgramRun refused =
        runProgram({"--headless", "--method", SOURCE_DIR + "/methods/fingerprints.toml"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("fingerprints.enabled = true needs the site's fingerprints, but the site "
                               "'bergwerk'"),
              std::string::npos)
        << refused.err;
}

} // namespace
