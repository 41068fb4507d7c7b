#pragma once

// The route truth: between two consecutive markers the walker follows the
// shortest walkable route over the grid from the one waypoint to the next,
// stairs included, at constant speed over the interval between the markers.
// It turns corners where the corridor turns and changes storey on the flight,
// where the defined truth cuts across both in a straight line.
//
// Each waypoint is joined to the grid at its nearest node in 3-D, as the
// walk simulator joins it: a waypoint on a stairwell landing stands midway
// between two storeys, so that the nearest node of either storey's floor
// would lie a flight away. The route runs from the waypoint to that node,
// over the grid, and from the last node to the next waypoint, so that at
// every marker the truth is the marker's waypoint, as in the defined truth.
//
// The speed is an assumption: markers tell only when each waypoint was
// reached. A pause between two markers cannot be seen, so the route truth
// walks on through it and is behind before and ahead after it.
//
// An update is scored at its own time: the route truth is a best guess of
// where the walker was then, and against the simulator's recorded walks it
// is closer at the update's time than 750 ms before.

#include "app/truth/GroundTruthWay.h"
#include "app/truth/TimedPath.h"
#include "app/truth/Truth.h"
#include "positioning/Exception.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridShortestPath.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

class RouteTruth : public Truth {
public:
    // A waypoint farther than this from every grid node is not on the grid.
    static constexpr double MAX_SNAP_cm = 100.0;

    // The route through the markers of `way` over `grid`. `ids` are the
    // walked waypoint ids, one per marker, and `drawing` the building's
    // file, both for messages. Throws Exception for a waypoint that is not
    // on the grid and for two consecutive waypoints that no route joins.
    template <typename T>
    static RouteTruth make(const Grid<T>& grid, const GroundTruthWay& way, const std::vector<int>& ids,
                           const std::string& drawing) {
        const auto& markers = way.getWay();
        const GridShortestPath<T> search(grid);
        std::map<std::tuple<float, float, float>, int> nodeOf;
        const auto node = [&](const size_t i) {
            const Point3& p = markers[i].value;
            const auto key = std::make_tuple(p.x, p.y, p.z);
            if (const auto it = nodeOf.find(key); it != nodeOf.end()) return it->second;
            const int n = search.nearestNode(p);
            const double d = n < 0 ? 0 : GridShortestPath<T>::distance_cm(grid[n], GridPoint(p.x, p.y, p.z));
            if (n < 0 || d > MAX_SNAP_cm) {
                throw Exception("route truth: " + waypointText(ids, i, p) +
                                " is not on the walkable grid of '" + drawing + "': " +
                                (n < 0 ? std::string("the grid is empty")
                                       : "the nearest node is " + number(d) + " cm away") +
                                "; expected a node within " + number(MAX_SNAP_cm) + " cm");
            }
            nodeOf.emplace(key, n);
            return n;
        };

        RouteTruth truth;
        truth.path.add(static_cast<double>(markers.front().key), markers.front().value);
        for (size_t i = 0; i + 1 < markers.size(); ++i) {
            const Point3& from = markers[i].value;
            const Point3& to = markers[i + 1].value;
            const double t0 = static_cast<double>(markers[i].key);
            const double t1 = static_cast<double>(markers[i + 1].key);
            std::vector<Point3> line{from};
            if (!(from == to)) {
                const std::vector<int> route = search.shortestPath(node(i), node(i + 1));
                if (route.empty()) {
                    throw Exception("route truth: no walkable route over the grid of '" + drawing +
                                    "' joins " + waypointText(ids, i, from) + " and " +
                                    waypointText(ids, i + 1, to) +
                                    "; expected consecutive waypoints that can be walked between");
                }
                for (const int n : route) line.emplace_back(grid[n].x_cm, grid[n].y_cm, grid[n].z_cm);
            }
            line.push_back(to);
            truth.addLeg(line, t0, t1);
        }
        return truth;
    }

    double scoredTime_ms(const uint64_t updateTs) const override { return static_cast<double>(updateTs); }

    Point3 at(const double t_ms) const override { return path.at(t_ms); }

    // The route with the moment each of its corners is passed.
    const TimedPath& getPath() const { return path; }

private:
    TimedPath path;

    // The leg `line` from its first point at t0_ms to its last at t1_ms;
    // the first point is already on the path.
    void addLeg(const std::vector<Point3>& line, const double t0_ms, const double t1_ms);

    static std::string waypointText(const std::vector<int>& ids, const size_t i, const Point3& p);

    static std::string number(const double v);
};
