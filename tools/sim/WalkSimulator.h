#pragma once

// Simulates one recorded walk through the building: a walker with a phone
// follows a waypoint sequence on the shortest walkable routes of the grid,
// and the phone logs WiFi scans, beacon sightings, pressure, orientation and
// motion sensors while the walker marks every waypoint reached; the offline
// step and turn detection produce the two side files. The phone lives in a
// radio world of its own, not in the filter's models, so that an evaluation
// of the recording measures how well those models fit a building.

#include "app/building/Helper.h"
#include "app/radio/SurveyTable.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "tools/sim/RouteFinder.h"
#include "tools/sim/RouteShaper.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimError.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/WalkRoute.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace sim {

// The parts of WalkSimulator that do not depend on the grid's nodes: the
// check of checkSequence(), the walker and the phone's sensors along the
// planned legs for simulate(), and the text of a point in messages.
void checkWaypointSequence(const Helper::VordaFloors& floors, const std::vector<int>& ids);
Recording simulateWalk(const Helper::VordaFloors& floors, const SurveyTable& survey, double planXAzimuth_deg,
                       const Point3& start, const std::vector<WalkRoute>& legs, const SimConfig& cfg);
std::string pointText(const Point3& p);

template <typename T>
class WalkSimulator {
public:
    // A waypoint farther than this from every grid node cannot be walked to.
    static constexpr double MAX_SNAP_cm = 100.0;

    // planXAzimuth_deg: the compass azimuth of the plan's +x axis, the site's
    // azimuth_deg, which the orientation sensor's readings are turned by.
    // The radio world is that of `site`'s survey.
    WalkSimulator(const Grid<T>& grid, const Helper::VordaFloors& floors, const Site& site)
        : grid(grid), floors(floors), planXAzimuth_deg(site.azimuth_deg), survey(site) {}

    // The same with the survey of the loaded site.
    WalkSimulator(const Grid<T>& grid, const Helper::VordaFloors& floors, const double planXAzimuth_deg)
        : grid(grid), floors(floors), planXAzimuth_deg(planXAzimuth_deg) {}

    // Throws SimError for an empty sequence and for an id that the drawing's
    // waypoint table does not hold.
    static void checkSequence(const Helper::VordaFloors& floors, const std::vector<int>& ids) {
        checkWaypointSequence(floors, ids);
    }

    // One route per consecutive pair of waypoints of `ids`; a repeated
    // waypoint gives a route of no length. Throws SimError for an id the
    // drawing does not have and for a waypoint that cannot be reached.
    std::vector<WalkRoute> plan(const std::vector<int>& ids) const {
        checkSequence(floors, ids);
        const RouteFinder<T> finder(grid);
        const RouteShaper<T> shaper(grid);
        std::unordered_map<int, int> nodeOf;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (nodeOf.count(ids[i])) continue;
            const Point3 p = waypoint(ids, i);
            const int node = finder.nearestNode(p);
            const double d =
                node < 0 ? 0.0 : RouteFinder<T>::distance_cm(grid[node], GridPoint(p.x, p.y, p.z));
            if (node < 0 || d > MAX_SNAP_cm) {
                throw SimError(
                    "waypoint " + std::to_string(ids[i]) + " at " + text(p) + " cannot be reached: " +
                    (node < 0 ? std::string("the grid is empty")
                              : "the nearest walkable grid node is " + format("%.0f", d) +
                                    " cm away, expected at most " + format("%.0f", MAX_SNAP_cm) + " cm"));
            }
            nodeOf[ids[i]] = node;
        }

        std::vector<WalkRoute> legs;
        for (size_t i = 0; i + 1 < ids.size(); ++i) {
            const Point3 from = waypoint(ids, i);
            const Point3 to = waypoint(ids, i + 1);
            if (ids[i] == ids[i + 1]) {
                legs.emplace_back(std::vector<Point3>{from});
                continue;
            }
            const std::vector<int> path = finder.shortestPath(nodeOf[ids[i]], nodeOf[ids[i + 1]]);
            if (path.empty()) {
                throw SimError("waypoint " + std::to_string(ids[i + 1]) + " at " + text(to) +
                               " cannot be reached from waypoint " + std::to_string(ids[i]) + " at " +
                               text(from) + ": no walkable route over the grid connects them");
            }
            legs.emplace_back(shaper.shape(from, path, to));
        }
        return legs;
    }

    Recording simulate(const std::vector<int>& ids, const SimConfig& cfg) const {
        const std::vector<WalkRoute> legs = plan(ids);
        return simulateWalk(floors, survey, planXAzimuth_deg, waypoint(ids, 0), legs, cfg);
    }

private:
    const Grid<T>& grid;
    const Helper::VordaFloors& floors;
    const double planXAzimuth_deg;
    const SurveyTable survey;

    Point3 waypoint(const std::vector<int>& ids, const size_t i) const { return floors.gtwp.at(ids[i]); }

    static std::string text(const Point3& p) { return pointText(p); }
};

} // namespace sim
