#pragma once

// Where the walker really was at any moment of a recording. While walking,
// the walker pressed a marker (a sensor-log record of type 99) at every
// waypoint of a known sequence; the n-th marker's time is paired with the n-th
// waypoint and positions in between are interpolated linearly.

#include "app/reader/SensorReader.h"
#include "positioning/geo/Point3.h"
#include "positioning/math/Interpolator.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class GroundTruthWay : public Interpolator<uint64_t, Point3> {
public:
    // Position in cm at log time ts (ms); clamps to the first and last waypoint.
    Point3 getPosAtTime(const uint64_t ts) const { return get(ts); }

    // Marker times and waypoint positions, in time order.
    const std::vector<InterpolatorEntry>& getWay() const { return entries; }
};

// Builds the ground truth of the log `sr` (positioned at its first record) for
// the walked waypoint sequence `ids`, looked up in `waypoints`. Reads the whole
// log once and rewinds it to its first record. Fails on an id missing from the
// table, on markers that are not in increasing time order, on a log without
// markers, and on a log whose number of markers differs from the number of
// waypoints of the sequence: more markers than waypoints cannot be paired,
// and fewer mean a lost marker or the wrong sequence, with which every marker
// after the gap would be paired with the wrong waypoint.
GroundTruthWay makeGroundTruthWay(SensorReader& sr, const std::unordered_map<int, Point3>& waypoints,
                                  const std::vector<int> ids);
