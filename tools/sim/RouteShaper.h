#pragma once

// Turns a chain of grid nodes into the line a person actually walks. A node
// chain moves in 45° steps and zig-zags across open space; nobody walks like
// that. On level ground the chain is pulled straight wherever the straight
// line stays on walkable cells, and corners are rounded where the rounded
// line stays walkable too. Stair nodes are kept as they are: a flight is
// straight already.

#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim {

template <typename T>
class RouteShaper {
public:
    explicit RouteShaper(const Grid<T>& grid) : grid(grid) {}

    // The walked line from `start` over the nodes `path` to `end`.
    std::vector<Point3> shape(const Point3& start, const std::vector<int>& path, const Point3& end) const {
        std::vector<Point3> res{start};
        const std::vector<Point3> pulled = pull(path);
        res.insert(res.end(), pulled.begin(), pulled.end());
        res.push_back(end);
        return roundCorners(res);
    }

    // Whether every point of the straight line from a to b at height z_cm
    // lies on a walkable cell of that height.
    bool walkable(const Point3& a, const Point3& b, const float z_cm) const {
        const double len = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
        const int n = std::max(1, static_cast<int>(std::ceil(len / SAMPLE_cm)));
        for (int i = 0; i <= n; ++i) {
            const double f = static_cast<double>(i) / n;
            const GridPoint q(static_cast<float>(a.x + (b.x - a.x) * f),
                              static_cast<float>(a.y + (b.y - a.y) * f), z_cm);
            const T* node = grid.getNodePtrFor(q);
            if (node == nullptr || node->z_cm != z_cm) return false;
        }
        return true;
    }

private:
    static constexpr double SAMPLE_cm = 5.0;
    static constexpr double MAX_CORNER_CUT_cm = 80.0;

    const Grid<T>& grid;

    static Point3 pos(const T& n) { return Point3(n.x_cm, n.y_cm, n.z_cm); }

    // From each anchor node, jump ahead as long as all nodes in between stand
    // at the anchor's height and the straight line stays walkable.
    std::vector<Point3> pull(const std::vector<int>& path) const {
        std::vector<Point3> res;
        size_t i = 0;
        while (i < path.size()) {
            const T& anchor = grid[path[i]];
            res.push_back(pos(anchor));
            size_t j = i + 1;
            while (j + 1 < path.size() && grid[path[j + 1]].z_cm == anchor.z_cm &&
                   grid[path[j]].z_cm == anchor.z_cm &&
                   walkable(pos(anchor), pos(grid[path[j + 1]]), anchor.z_cm)) {
                ++j;
            }
            i = j;
        }
        return res;
    }

    // A corner between two level segments becomes a short curve (quadratic
    // Bézier), cut at most MAX_CORNER_CUT_cm before and after the corner and
    // shortened until the curve stays walkable. The end points stay put.
    std::vector<Point3> roundCorners(const std::vector<Point3>& pts) const {
        if (pts.size() < 3) return pts;
        std::vector<Point3> res{pts.front()};
        for (size_t i = 1; i + 1 < pts.size(); ++i) {
            const Point3& a = res.back();
            const Point3& v = pts[i];
            const Point3& b = pts[i + 1];
            const bool level = a.z == v.z && v.z == b.z;
            const double la = a.getDistance(v);
            const double lb = v.getDistance(b);
            if (!level || la < 1.0 || lb < 1.0) {
                res.push_back(v);
                continue;
            }
            // Each corner may use at most 40 % of its segments, so that two
            // neighbouring corners never overlap.
            double r = std::min({MAX_CORNER_CUT_cm, 0.4 * la, 0.4 * lb});
            std::vector<Point3> curve;
            while (r >= 5.0) {
                curve = bezier(v + (a - v) * static_cast<float>(r / la), v,
                               v + (b - v) * static_cast<float>(r / lb));
                if (curveWalkable(curve)) break;
                curve.clear();
                r /= 2.0;
            }
            if (curve.empty()) {
                res.push_back(v);
            } else {
                res.insert(res.end(), curve.begin(), curve.end());
            }
        }
        res.push_back(pts.back());
        return res;
    }

    static std::vector<Point3> bezier(const Point3& p, const Point3& c, const Point3& q) {
        std::vector<Point3> res;
        constexpr int N = 6;
        for (int k = 0; k <= N; ++k) {
            const float t = static_cast<float>(k) / N;
            res.push_back(p * ((1 - t) * (1 - t)) + c * (2 * (1 - t) * t) + q * (t * t));
        }
        return res;
    }

    bool curveWalkable(const std::vector<Point3>& curve) const {
        for (size_t k = 0; k + 1 < curve.size(); ++k) {
            if (!walkable(curve[k], curve[k + 1], curve[k].z)) return false;
        }
        return true;
    }
};

} // namespace sim
