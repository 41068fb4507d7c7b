#pragma once

// Simulates one recorded walk through the building: a walker with a phone
// follows a waypoint sequence on the shortest walkable routes of the grid,
// and the phone logs WiFi scans, beacon sightings, pressure, orientation and
// motion sensors while the walker marks every waypoint reached; the offline
// step and turn detection produce the two side files. The phone lives in a
// radio world of its own, not in the filter's models, so that an evaluation
// of the recording measures how well those models fit a building.

#include "app/building/Helper.h"
#include "app/radio/Settings.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "tools/sim/BarometerSensor.h"
#include "tools/sim/BeaconScanner.h"
#include "tools/sim/GyroBias.h"
#include "tools/sim/InertialSensors.h"
#include "tools/sim/PhoneAttitude.h"
#include "tools/sim/RadioWorld.h"
#include "tools/sim/RouteFinder.h"
#include "tools/sim/RouteShaper.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimError.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/StepDetector.h"
#include "tools/sim/StoreyWalls.h"
#include "tools/sim/TurnDetector.h"
#include "tools/sim/WalkRoute.h"
#include "tools/sim/Walker.h"
#include "tools/sim/WifiScanner.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace sim {

template <typename T>
class WalkSimulator {
public:
    // A waypoint farther than this from every grid node cannot be walked to.
    static constexpr double MAX_SNAP_cm = 100.0;

    // planXAzimuth_deg: the compass azimuth of the plan's +x axis, the site's
    // azimuth_deg, which the orientation sensor's readings are turned by.
    WalkSimulator(const Grid<T>& grid, const Helper::VordaFloors& floors, const double planXAzimuth_deg)
        : grid(grid), floors(floors), planXAzimuth_deg(planXAzimuth_deg) {}

    // Throws SimError for an empty sequence and for an id that the drawing's
    // waypoint table does not hold.
    static void checkSequence(const Helper::VordaFloors& floors, const std::vector<int>& ids) {
        if (ids.empty()) throw SimError("the waypoint sequence is empty");
        for (size_t i = 0; i < ids.size(); ++i) {
            if (floors.gtwp.count(ids[i]) == 0) {
                throw SimError("waypoint id " + std::to_string(ids[i]) + " (entry " + std::to_string(i + 1) +
                               " of the sequence) is not in the drawing's waypoint table");
            }
        }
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
        const uint64_t seed = cfg.seed;

        Recording rec;
        rec.start_ms = cfg.start_ms;
        rec.truth = Walker::walk(waypoint(ids, 0), legs, cfg, SimRandom::stream(seed, "walker"));
        const WalkTrajectory& traj = rec.truth;

        const RadioWorld world(storeyWalls(), survey, floors.f0().getWidth_cm(), floors.f0().getDepth_cm(),
                               cfg, SimRandom::stream(seed, "radio"));
        const PhoneAttitude attitude(SimRandom::stream(seed, "attitude"));
        const GyroBias bias(traj, cfg, SimRandom::stream(seed, "gyro"));

        std::vector<LogRecord>& log = rec.log;
        InertialSensors::generate(traj, world.getWalls(), attitude, bias, cfg, planXAzimuth_deg,
                                  SimRandom::stream(seed, "inertial"), log);
        WifiScanner::generate(traj, world, cfg, SimRandom::stream(seed, "wifi"), log);
        BeaconScanner::generate(traj, world, cfg, SimRandom::stream(seed, "beacons"), log);
        BarometerSensor::generate(traj, cfg, SimRandom::stream(seed, "barometer"), log);
        for (size_t i = 0; i < traj.markers_s.size(); ++i) {
            log.push_back(
                {logTime(cfg.start_ms, traj.markers_s[i]), SensorType::MARKER, std::to_string(i + 1)});
        }
        std::stable_sort(log.begin(), log.end(),
                         [](const LogRecord& a, const LogRecord& b) { return a.ts < b.ts; });

        rec.steps = StepDetector::detect(traj, cfg, SimRandom::stream(seed, "steps"));
        rec.turns = TurnDetector::detect(traj, attitude, bias, cfg, SimRandom::stream(seed, "turns"));
        // the side files end with the log
        const double last_ms = static_cast<double>(log.back().ts - log.front().ts);
        std::erase_if(rec.steps, [&](const double ts) { return ts > last_ms; });
        std::erase_if(rec.turns, [&](const TurnSample& t) { return t.ts > last_ms; });
        return rec;
    }

private:
    const Grid<T>& grid;
    const Helper::VordaFloors& floors;
    const double planXAzimuth_deg;
    const Settings survey;

    Point3 waypoint(const std::vector<int>& ids, const size_t i) const { return floors.gtwp.at(ids[i]); }

    StoreyWalls storeyWalls() const {
        std::vector<StoreyWalls::Storey> storeys;
        for (int i = 0; i < floors.numStoreys(); ++i)
            storeys.push_back({floors.height(i).cm(), floors.storey(i).getObstacles()});
        return StoreyWalls(std::move(storeys));
    }

    static std::string text(const Point3& p) { return format("(%.0f, %.0f, %.0f) cm", p.x, p.y, p.z); }
};

} // namespace sim
