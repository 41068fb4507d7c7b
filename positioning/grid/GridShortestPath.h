#pragma once

// Shortest walkable routes over a grid's links: the way a walker who knows
// the building takes from one node to another, stairs included.
//
// Contract: shortestPath(from, to) returns the node indices of a route from
// `from` to `to` over links only, both ends included, whose length (the sum
// of the 3-D distances between the positions of consecutive nodes) is the
// least of all such routes; [from] when both are the same node, empty when
// `to` cannot be reached. Among routes of equal length the result is fixed
// by the grid's node and link order, so the same grid always gives the same
// route. A* with the straight-line distance as estimate: link costs are the
// 3-D distances between node positions, so the estimate never overshoots and
// the first time the goal leaves the queue its cost is the least.

#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridPoint.h"

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

template <typename T>
class GridShortestPath {
public:
    explicit GridShortestPath(const Grid<T>& grid) : grid(grid) {}

    static double distance_cm(const GridPoint& a, const GridPoint& b) {
        const double dx = static_cast<double>(a.x_cm) - b.x_cm;
        const double dy = static_cast<double>(a.y_cm) - b.y_cm;
        const double dz = static_cast<double>(a.z_cm) - b.z_cm;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    // Index of the node closest to p (the lowest index among equally close
    // ones), or -1 for an empty grid. Nodes removed but not yet compacted away
    // do not count.
    int nearestNode(const Point3& p) const {
        const GridPoint gp(p.x, p.y, p.z);
        int best = -1;
        double bestDist = std::numeric_limits<double>::infinity();
        for (int i = 0; i < grid.getNumNodes(); ++i) {
            if (grid[i].getIdx() != i) continue;
            const double d = distance_cm(grid[i], gp);
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        return best;
    }

    // See the contract above. Not for two searches at once on one object:
    // the node tables are kept between searches, and only the entries a
    // search touched are reset after it, as a search near its goal touches
    // few of a large grid's nodes.
    std::vector<int> shortestPath(const int from, const int to) const {
        const size_t n = static_cast<size_t>(grid.getNumNodes());
        if (cost.size() != n) {
            cost.assign(n, std::numeric_limits<double>::infinity());
            parent.assign(n, -1);
            done.assign(n, 0);
            touched.clear();
        }
        // (estimate, -cost, node): of two entries of the same estimate the one
        // farther from the start leaves the queue first, which on open floors
        // spares most of the nodes that lie level with the best route.
        using Entry = std::tuple<double, double, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;

        const T& goal = grid[to];
        cost[from] = 0.0;
        touched.push_back(from);
        open.emplace(distance_cm(grid[from], goal), 0.0, from);
        while (!open.empty()) {
            const int cur = std::get<2>(open.top());
            open.pop();
            if (done[cur]) continue;
            done[cur] = 1;
            if (cur == to) break;
            const T& node = grid[cur];
            for (int k = 0; k < node._numNeighbors; ++k) {
                const int next = node._neighbors[k];
                if (done[next]) continue;
                const double c = cost[cur] + distance_cm(node, grid[next]);
                if (c < cost[next]) {
                    if (parent[next] == -1 && next != from) touched.push_back(next);
                    cost[next] = c;
                    parent[next] = cur;
                    open.emplace(c + distance_cm(grid[next], goal), -c, next);
                }
            }
        }
        std::vector<int> path;
        if (done[to])
            for (int i = to; i != -1; i = parent[i]) path.push_back(i);
        for (const int i : touched) {
            cost[i] = std::numeric_limits<double>::infinity();
            parent[i] = -1;
            done[i] = 0;
        }
        touched.clear();
        return {path.rbegin(), path.rend()};
    }

    // The length of a route of node indices, cm: the sum of its links' 3-D lengths.
    double length_cm(const std::vector<int>& path) const {
        double len = 0;
        for (size_t i = 0; i + 1 < path.size(); ++i) len += distance_cm(grid[path[i]], grid[path[i + 1]]);
        return len;
    }

private:
    const Grid<T>& grid;
    // Per node: the least cost found so far, the node it came from, and
    // whether it left the queue; `touched` lists the nodes whose entries
    // differ from the initial ones.
    mutable std::vector<double> cost;
    mutable std::vector<int> parent;
    mutable std::vector<char> done;
    mutable std::vector<int> touched;
};
