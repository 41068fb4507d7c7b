#pragma once

// The waypoint file a site generator writes, "id,x_cm,y_cm,storey" with a
// header line ('#' comment lines and blank lines allowed), and the matching
// of reference points to its waypoints: each reference point is the
// waypoint of its floor within MAX_MATCH_cm. A storey is the text of the
// floor id ("0", "-1", "-2"), compared as a whole number.

#include <cstdint>
#include <string>
#include <vector>

namespace logimport {

struct Waypoint {
    int id = 0;
    double x_cm = 0, y_cm = 0;
    std::string storey;
    uint64_t line = 0;
    // where it is given, for messages: "FILE:LINE", or the drawing's layer
    std::string origin;
};

class Waypoints {
public:
    static constexpr double MAX_MATCH_cm = 100.0;

    static std::vector<Waypoint> read(const std::string& path);

    static bool onFloor(const Waypoint& w, int floor);

    // The waypoint of `floor` nearest to (x, y), or none on that floor.
    static const Waypoint* nearest(const std::vector<Waypoint>& all, int floor, double x_cm, double y_cm,
                                   double& dist_cm);

    // The waypoint of the storey named `storey` nearest to (x, y), or none on it.
    static const Waypoint* nearest(const std::vector<Waypoint>& all, const std::string& storey, double x_cm,
                                   double y_cm, double& dist_cm);
};

} // namespace logimport
