/*
 * Runs a planned walk through every simulated sensor and gathers the results in one recording. The
 * walker comes first, because its trajectory is what the sensors and both detectors read. The
 * sensors then add to one shared log, which is sorted by time before its first and last records
 * decide where the step and turn lists are cut.
 */
#include "tools/sim/WalkSimulator.h"

#include "tools/sim/BarometerSensor.h"
#include "tools/sim/BeaconScanner.h"
#include "tools/sim/GyroBias.h"
#include "tools/sim/InertialSensors.h"
#include "tools/sim/PhoneAttitude.h"
#include "tools/sim/RadioWorld.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/StepDetector.h"
#include "tools/sim/StoreyWalls.h"
#include "tools/sim/TurnDetector.h"
#include "tools/sim/Walker.h"
#include "tools/sim/WifiScanner.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace sim {

namespace {

StoreyWalls storeyWalls(const Helper::VordaFloors& floors) {
    std::vector<StoreyWalls::Storey> storeys;
    for (int i = 0; i < floors.numStoreys(); ++i)
        storeys.push_back({floors.height(i).cm(), floors.storey(i).getObstacles()});
    return StoreyWalls(std::move(storeys));
}

} // namespace

// Stops at the first unknown id and reports its position counted from 1.
void checkWaypointSequence(const Helper::VordaFloors& floors, const std::vector<int>& ids) {
    if (ids.empty()) throw SimError("the waypoint sequence is empty");
    for (size_t i = 0; i < ids.size(); ++i) {
        if (floors.gtwp.count(ids[i]) == 0) {
            throw SimError("waypoint id " + std::to_string(ids[i]) + " (entry " + std::to_string(i + 1) +
                           " of the sequence) is not in the drawing's waypoint table");
        }
    }
}

Recording simulateWalk(const Helper::VordaFloors& floors, const SurveyTable& survey,
                       const double planXAzimuth_deg, const Point3& start, const std::vector<WalkRoute>& legs,
                       const SimConfig& cfg) {
    const uint64_t seed = cfg.seed;

    Recording rec;
    rec.start_ms = cfg.start_ms;
    // Each part asks for a random stream under its own name, so the number of draws one part makes
    // does not shift those of another.
    rec.truth = Walker::walk(start, legs, cfg, SimRandom::stream(seed, "walker"));
    const WalkTrajectory& traj = rec.truth;

    const RadioWorld world(storeyWalls(floors), survey, floors.f0().getWidth_cm(), floors.f0().getDepth_cm(),
                           cfg, SimRandom::stream(seed, "radio"));
    // The inertial sensors and the turn detector share this attitude and the gyro bias below, so
    // the turns agree with the logged motion.
    const PhoneAttitude attitude(SimRandom::stream(seed, "attitude"));
    const GyroBias bias(traj, cfg, SimRandom::stream(seed, "gyro"));

    std::vector<LogRecord>& log = rec.log;
    InertialSensors::generate(traj, world.getWalls(), attitude, bias, cfg, planXAzimuth_deg,
                              SimRandom::stream(seed, "inertial"), log);
    WifiScanner::generate(traj, world, cfg, SimRandom::stream(seed, "wifi"), log);
    BeaconScanner::generate(traj, world, cfg, SimRandom::stream(seed, "beacons"), log);
    BarometerSensor::generate(traj, cfg, SimRandom::stream(seed, "barometer"), log);
    for (size_t i = 0; i < traj.markers_s.size(); ++i) {
        // The marker's text is the position in the sequence from 1, not the waypoint id.
        log.push_back({logTime(cfg.start_ms, traj.markers_s[i]), SensorType::MARKER, std::to_string(i + 1)});
    }
    // The log was filled sensor by sensor. A stable sort keeps that order for records with equal
    // timestamps.
    std::stable_sort(log.begin(), log.end(),
                     [](const LogRecord& a, const LogRecord& b) { return a.ts < b.ts; });

    rec.steps = StepDetector::detect(traj, cfg, SimRandom::stream(seed, "steps"));
    rec.turns = TurnDetector::detect(traj, attitude, bias, cfg, SimRandom::stream(seed, "turns"));
    // the side files end with the log
    const double last_ms = static_cast<double>(log.back().ts - log.front().ts);
    // Steps and turns count from the start of the walk: for a log spanning 60000 ms, a step at
    // 60020 is dropped. The log cannot be empty here, since the walker presses at least the first
    // marker.
    std::erase_if(rec.steps, [&](const double ts) { return ts > last_ms; });
    std::erase_if(rec.turns, [&](const TurnSample& t) { return t.ts > last_ms; });
    return rec;
}

std::string pointText(const Point3& p) {
    return format("(%.0f, %.0f, %.0f) cm", p.x, p.y, p.z);
}

} // namespace sim
