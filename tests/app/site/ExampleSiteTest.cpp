// The example building that ships beside the bundled one (measurements/annex):
// a basement below ground, one stairwell and a survey of its own. Its site
// builds a grid on exactly its three storey heights, joined through the
// stairwell, the survey answers from it, and its walk replays end to end.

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
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string ANNEX = SOURCE_DIR + "/measurements/annex/site.toml";

using ExampleSite = LoadedSiteGrid<ANNEX>;

} // namespace

TEST_F(ExampleSite, BuildsItsThreeStoreysJoinedThroughTheStairwell) {
    EXPECT_EQ(floors->heights_cm(), (std::vector<float>{-300, 0, 320}));

    std::map<float, int> perHeight;
    int between = 0;
    for (int i = 0; i < grid->getNumNodes(); ++i) {
        const float z = (*grid)[i].z_cm;
        if (z == -300 || z == 0 || z == 320) {
            ++perHeight[z];
        } else {
            ++between;
            EXPECT_TRUE(z > -300 && z < 320) << "a node at " << z << " cm";
            // every flight and landing lies inside the stairwell's walls
            EXPECT_GE((*grid)[i].x_cm, 2000);
            EXPECT_LE((*grid)[i].x_cm, 2400);
            EXPECT_GE((*grid)[i].y_cm, 860);
            EXPECT_LE((*grid)[i].y_cm, 1440);
        }
    }
    // Trimming starts on the ground storey: the other two survive only
    // through the stairwell.
    ASSERT_EQ(perHeight.size(), 3u);
    for (const auto& [z, n] : perHeight) EXPECT_GT(n, 5000) << "storey at " << z << " cm";
    EXPECT_GT(between, 100);
}

TEST_F(ExampleSite, EveryWaypointOfItsWalkStandsOnAWalkableNode) {
    const std::vector<int>& tour = WalkedPaths::get("tour");
    ASSERT_EQ(tour.size(), 16u);
    std::set<int> storeys;
    for (const int id : tour) {
        const auto it = floors->gtwp.find(id);
        ASSERT_NE(it, floors->gtwp.end()) << id;
        const Point3& p = it->second;
        // half-way waypoints stand on the landing, whose nodes are aligned to the grid
        bool found = false;
        for (int i = 0; i < grid->getNumNodes() && !found; ++i) {
            const MyGridNode& n = (*grid)[i];
            found =
                std::abs(n.x_cm - p.x) <= 10 && std::abs(n.y_cm - p.y) <= 10 && std::abs(n.z_cm - p.z) <= 20;
        }
        EXPECT_TRUE(found) << "waypoint " << id << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
        storeys.insert(Helper::getFloorNrFloat(p.z));
    }
    EXPECT_EQ(storeys, (std::set<int>{0, 1, 2}));
}

TEST_F(ExampleSite, StoreysAndSurveyAnswerFromTheSite) {
    EXPECT_EQ(Helper::getHeight(0), -300);
    EXPECT_EQ(Helper::getHeight(2), 320);
    EXPECT_EQ(Helper::getFloorNrFloat(-300), 0);
    EXPECT_EQ(Helper::getFloorNrFloat(0), 1);
    EXPECT_EQ(Helper::getFloorNrFloat(320), 2);

    const Settings& survey = settings.table();
    EXPECT_EQ(survey.aps.size(), 8u);
    ASSERT_EQ(survey.beacons.size(), 2u);
    std::set<float> apHeights;
    for (const auto& [mac, ap] : survey.aps) apHeights.insert(ap->z);
    EXPECT_EQ(apHeights, (std::set<float>{-300, 0, 320}));
    std::set<float> beaconHeights;
    for (const auto& [mac, b] : survey.beacons) beaconHeights.insert(b->z);
    EXPECT_EQ(beaconHeights.count(-80.0f), 1u) << "the beacon mounted at a fixed height below ground";
}

TEST(ExampleSiteProgram, ReplaysItsWalkOverAllThreeStoreys) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    const TempDir out;
    const std::string csv = out.getPath() + "/run.csv";
    const ProgramRun r = runProgram({"--headless", "--site", ANNEX, "--csv", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("summary of annex_tour"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  site:             annex"), std::string::npos) << r.out;

    // The walk's truth visits every storey, and so does the estimate.
    std::set<std::string> truthStoreys;
    std::set<std::string> estimateStoreys;
    int rows = 0;
    for (const std::string& line : lines(readFile(csv))) {
        if (line.empty() || line[0] == '#' || startsWith(line, "update")) continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, ',');) cols.push_back(c);
        ASSERT_GE(cols.size(), 2u) << line;
        estimateStoreys.insert(cols[cols.size() - 2]);
        truthStoreys.insert(cols.back());
        ++rows;
    }
    EXPECT_GT(rows, 150);
    EXPECT_EQ(truthStoreys, (std::set<std::string>{"0", "1", "2"}));
    EXPECT_EQ(estimateStoreys, (std::set<std::string>{"0", "1", "2"}));
}
