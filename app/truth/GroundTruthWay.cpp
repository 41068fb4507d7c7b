/*
 * Turns a sensor log and a list of waypoint ids into a path over time. The ids are resolved to
 * positions first, so an unknown id fails before any record is read. One pass over the log then
 * pairs markers with positions by their order alone, and a mismatch in number or time leaves by
 * exception. The reader is rewound only on success.
 */
#include "app/truth/GroundTruthWay.h"

#include "app/reader/SensorEntry.h"
#include "positioning/Exception.h"

GroundTruthWay makeGroundTruthWay(SensorReader& sr, const std::unordered_map<int, Point3>& waypoints,
                                  const std::vector<int> ids) {
    static constexpr int MARKER = 99;

    std::vector<Point3> path;
    path.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto it = waypoints.find(ids[i]);
        if (it == waypoints.end()) {
            throw Exception("not found: waypoint id " + std::to_string(ids[i]) + " (entry " +
                            std::to_string(i + 1) + " of the walked path) is not in the waypoint table");
        }
        // An id listed twice gives two entries, each needing its own marker.
        path.push_back(it->second);
    }

    GroundTruthWay gtw;
    size_t i = 0;
    while (sr.hasNext()) {
        const SensorEntry se = sr.getNext();
        if (se.idx != MARKER) continue;

        // Must come before path[i] is used: with 3 waypoints, the fourth marker arrives with i = 3
        // and stops here.
        if (i >= path.size()) {
            // Count the surplus so that the message tells how far the log and the path disagree.
            size_t markers = i + 1;
            while (sr.hasNext()) {
                const SensorEntry rest = sr.getNext();
                if (rest.idx == MARKER) ++markers;
            }
            throw Exception(
                sr.file + ":" + std::to_string(se.line) + ": the log holds " + std::to_string(markers) +
                " ground-truth markers (type 99) but the walked path has only " +
                std::to_string(path.size()) + " waypoints; expected at most one marker per waypoint");
        }

        // The interpolator knows nothing of the log, so the file, line and marker times are joined
        // to its message here.
        try {
            gtw.add(se.ts, path[i]);
        } catch (const Exception& e) {
            throw Exception(std::string(e.what()) + " (" + sr.file + ":" + std::to_string(se.line) +
                            ": ground-truth marker at " + std::to_string(se.ts) +
                            " ms does not follow the previous marker at " +
                            std::to_string(gtw.entries.back().key) + " ms)");
        }
        ++i;
    }

    if (!(i > 0)) {
        throw Exception("no ground-truth marker (type 99) in " + sr.file +
                        ": expected at least one marker record");
    }
    // A surplus has already thrown inside the loop, so only a shortfall is left to test.
    if (i < path.size()) {
        throw Exception(sr.file + ": the log holds " + std::to_string(i) +
                        " ground-truth markers (type 99) but the walked path has " +
                        std::to_string(path.size()) +
                        " waypoints; expected one marker per waypoint (is a marker lost, or is the "
                        "sequence that of another walk?)");
    }

    // The loop has read the log to its end; without this the caller would find no records left.
    sr.rewind();
    return gtw;
}
