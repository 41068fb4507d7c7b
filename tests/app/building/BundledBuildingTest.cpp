// The building drawing that ships with the program: the evaluation's grid
// must build from it, every waypoint of the walked sequences must lie on the
// part of the grid that the filter can reach, consecutive waypoints must be a
// short walk apart, and every surveyed access point and beacon must hang over
// a walkable part of its storey.

#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/radio/Settings.h"
#include "positioning/Exception.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridPoint.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string BUNDLED = std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/plan.svg";

// The walked sequences of the recordings; their "dbl" variants only repeat
// the first id.
const std::vector<std::pair<std::string, std::vector<int>>> SEQUENCES = {
    {"path1", {29, 28, 27, 26, 255, 25, 24, 23, 22, 21, 20}},
    {"path2", {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 23, 7, 6}},
    {"path3", {5, 27, 26, 255, 25, 4, 3, 2, 215, 1, 0, 30, 31}},
    {"path4", {29, 28, 27, 32, 33, 34, 35, 36, 10, 9, 8, 22, 37, 38, 39, 40, 41, 42, 43, 44}},
};

// Waypoints half-way between storeys are 10 cm below their landing's raster
// height; the rest covers the rounding of the drawing units.
constexpr float WAYPOINT_TOLERANCE_cm = 10.01f;

// Consecutive waypoints of a walk are neighbouring places of the building.
constexpr float MAX_HOP_m = 20.0f;

float distance(const GridPoint& a, const Point3& b) {
    return std::sqrt((a.x_cm - b.x) * (a.x_cm - b.x) + (a.y_cm - b.y) * (a.y_cm - b.y) +
                     (a.z_cm - b.z) * (a.z_cm - b.z));
}

class BundledBuilding : public ::testing::Test {
protected:
    static inline std::unique_ptr<Helper::VordaFloors> floors;
    static inline std::unique_ptr<Grid<MyGridNode>> grid;
    static inline std::string buildError;
    // by node index: reachable over links from the trimming start
    static inline std::vector<bool> reachable;

    static void SetUpTestSuite() {
        try {
            floors = std::make_unique<Helper::VordaFloors>(Helper::getFloors(BUNDLED));
            grid = std::make_unique<Grid<MyGridNode>>(MiscSettings::gridSize_cm);
            Helper::buildTheGrid(*grid, *floors);
            markReachable();
        } catch (const Exception& e) {
            buildError = e.what();
        } catch (const std::string& s) {
            buildError = s;
        } catch (const char* s) {
            buildError = s;
        }
    }

    static void TearDownTestSuite() {
        grid.reset();
        floors.reset();
    }

    static void markReachable() {
        const MyGridNode& start = grid->getNodeFor(
            GridPoint(Site::current().startX_cm, Site::current().startY_cm, floors->h0().cm()));
        reachable.assign(grid->getNumNodes(), false);
        std::vector<int> todo = {start.getIdx()};
        reachable[start.getIdx()] = true;
        while (!todo.empty()) {
            const MyGridNode& n = (*grid)[todo.back()];
            todo.pop_back();
            for (int i = 0; i < n._numNeighbors; ++i) {
                if (!reachable[n._neighbors[i]]) {
                    reachable[n._neighbors[i]] = true;
                    todo.push_back(n._neighbors[i]);
                }
            }
        }
    }

    // The reachable node nearest to p, with its distance in cm.
    static std::pair<int, float> nearestReachable(const Point3& p) {
        std::pair<int, float> best = {-1, std::numeric_limits<float>::infinity()};
        for (const MyGridNode& n : *grid) {
            const float d = distance(n, p);
            if (d < best.second && reachable[n.getIdx()]) best = {n.getIdx(), d};
        }
        return best;
    }

    // Shortest walk over links between two nodes, in metres; infinite when
    // there is none shorter than the limit.
    static float walk_m(const int from, const int to, const float limit_m) {
        std::vector<float> dist(grid->getNumNodes(), std::numeric_limits<float>::infinity());
        using Entry = std::pair<float, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> todo;
        dist[from] = 0;
        todo.push({0.0f, from});
        while (!todo.empty()) {
            const auto [d, idx] = todo.top();
            todo.pop();
            if (idx == to) return d / 100;
            if (d > dist[idx] || d > limit_m * 100) continue;
            const MyGridNode& n = (*grid)[idx];
            for (int i = 0; i < n._numNeighbors; ++i) {
                const MyGridNode& o = (*grid)[n._neighbors[i]];
                const float nd = d + distance(n, Point3(o));
                if (nd < dist[o.getIdx()]) {
                    dist[o.getIdx()] = nd;
                    todo.push({nd, o.getIdx()});
                }
            }
        }
        return std::numeric_limits<float>::infinity();
    }
};

} // namespace

TEST(BundledBuildingSetting, TheDefaultFloorplanIsTheBundledDrawing) {
    const std::filesystem::path configured =
        std::filesystem::path(ORVEL_SOURCE_DIR) / SiteFile::read("./measurements/bergwerk/site.toml").drawing;
    ASSERT_TRUE(std::filesystem::exists(configured)) << configured;
    EXPECT_TRUE(std::filesystem::equivalent(configured, BUNDLED));
}

// The drawing name kept in MiscSettings must not go stale: it is the drawing
// the bundled site reads.
TEST(BundledBuildingSetting, TheKeptDrawingNameIsTheBundledSitesDrawing) {
    const std::filesystem::path kept = std::filesystem::path(ORVEL_SOURCE_DIR) / MiscSettings::floorplan;
    ASSERT_TRUE(std::filesystem::is_regular_file(kept)) << kept;
    EXPECT_TRUE(std::filesystem::equivalent(kept, BUNDLED));
}

TEST_F(BundledBuilding, GridBuildsWithEveryStoreyStairwellAndLandingReachable) {
    ASSERT_EQ(buildError, "");
    ASSERT_GT(grid->getNumNodes(), 0);

    long links = 0;
    std::set<float> heights;
    int storeyNodes[4] = {0, 0, 0, 0};
    for (const MyGridNode& n : *grid) {
        ASSERT_TRUE(reachable[n.getIdx()]) << "unreachable node " << n.asString() << " kept by the trimming";
        ASSERT_LE(n._numNeighbors, GridNode::MAX_NEIGHBORS);
        links += n._numNeighbors;
        heights.insert(n.z_cm);
        for (int i = 0; i < 4; ++i) {
            if (n.z_cm == static_cast<float>(Helper::getHeight(i))) ++storeyNodes[i];
        }
    }
    std::cout << "bundled building: " << grid->getNumNodes() << " nodes, " << links << " links" << std::endl;
    RecordProperty("nodes", grid->getNumNodes());
    RecordProperty("links", static_cast<int>(links));

    // every storey is a building floor, not a few stray cells
    for (int i = 0; i < 4; ++i) EXPECT_GT(storeyNodes[i], 20000) << "storey " << i;
    // the stairwells' landings between every pair of storeys
    for (const float landing : {200.0f, 560.0f, 900.0f}) EXPECT_TRUE(heights.count(landing)) << landing;
    // stair nodes between storeys, beyond the storeys and landings
    EXPECT_GT(heights.size(), 4u + 3u);
}

TEST_F(BundledBuilding, EveryWaypointOfEveryWalkLiesOnTheReachableGrid) {
    ASSERT_EQ(buildError, "");
    std::set<int> walked;
    for (const auto& [name, ids] : SEQUENCES) {
        for (const int id : ids) {
            walked.insert(id);
            const auto it = floors->gtwp.find(id);
            ASSERT_NE(it, floors->gtwp.end()) << name << ": waypoint " << id << " is not in the drawing";
            const auto [idx, d] = nearestReachable(it->second);
            EXPECT_LE(d, WAYPOINT_TOLERANCE_cm)
                << name << ": waypoint " << id << " is " << d << " cm from the nearest reachable node";
        }
    }
    // the drawing holds no waypoint that no walk uses
    EXPECT_EQ(floors->gtwp.size(), walked.size());
}

TEST_F(BundledBuilding, ConsecutiveWaypointsOfAWalkAreAShortWalkApart) {
    ASSERT_EQ(buildError, "");
    for (const auto& [name, ids] : SEQUENCES) {
        for (std::size_t i = 1; i < ids.size(); ++i) {
            const Point3 a = floors->gtwp.at(ids[i - 1]);
            const Point3 b = floors->gtwp.at(ids[i]);
            const float m = walk_m(nearestReachable(a).first, nearestReachable(b).first, MAX_HOP_m);
            EXPECT_LE(m, MAX_HOP_m) << name << ": from waypoint " << ids[i - 1] << " to " << ids[i];
            // a storey is left over a stair and a landing, never skipped
            EXPECT_LE(std::abs(a.z - b.z), 190.0f)
                << name << ": from waypoint " << ids[i - 1] << " to " << ids[i];
        }
    }
}

TEST_F(BundledBuilding, EverySurveyedAccessPointAndBeaconHangsOverItsStorey) {
    ASSERT_EQ(buildError, "");
    const Settings survey;
    std::vector<std::pair<std::string, Point3>> sources;
    for (const auto& [mac, ap] : survey.aps) sources.push_back({ap->ssid, Point3(ap->x, ap->y, ap->z)});
    for (const auto& [mac, b] : survey.beacons) sources.push_back({"beacon", Point3(b->x, b->y, b->z)});
    ASSERT_EQ(sources.size(), 25u);

    for (const auto& [label, p] : sources) {
        const float storey_cm = static_cast<float>(Helper::getHeight(Helper::getFloorNrFloat(p.z)));
        bool over = false;
        for (const MyGridNode& n : *grid) {
            if (n.z_cm == storey_cm && std::hypot(n.x_cm - p.x, n.y_cm - p.y) <= 30.0f) {
                over = true;
                break;
            }
        }
        EXPECT_TRUE(over) << label << " at (" << p.x << ", " << p.y << ", " << p.z
                          << ") has no walkable cell of its storey within 30 cm";
    }
}
