#pragma once

// The figures that compare runs with each other, computed once after the
// replay from the report's scored updates: error percentiles, maximum and
// RMS, the right-storey share, the competition score, the walking-distance
// error and the share of estimates off the walkable grid. Every percentile
// follows the statistics lines' rule (Orvel::Statistics::getQuantile: the
// value at position trunc(n * q) of the ascending values, so the median is the
// upper middle value), so that a median here is the median of the summary.
// A figure over no values is NaN.

#include "app/eval/ScoredUpdate.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridShortestPath.h"
#include "positioning/misc/KNN.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

// Error figures of a run's estimates against the truth, m.
struct ErrorFigures {
    static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    double median_m = NONE;
    double p75_m = NONE;
    double p90_m = NONE;
    double p95_m = NONE;
    double max_m = NONE;
    double rms_m = NONE;
};

// The walking-distance error and how much of the run the grid could not place.
struct GridFigures {
    static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    double walkingMedian_m = NONE;
    double walkingP75_m = NONE;
    // Scored updates whose estimate has no walkable route to the truth; left
    // out of the walking figures. A grid built from a drawing is one connected
    // piece, so only a hand-made one has them.
    int unreachable = 0;
    double offGridShare = NONE;
};

class RunMetrics {
public:
    // The value at position trunc(n * q) of `ascending`, q in [0, 1); NaN when there is none.
    static double percentile(const std::vector<double>& ascending, const double q) {
        if (!(q >= 0 && q < 1)) return std::nan("");
        const auto k = static_cast<size_t>(static_cast<double>(ascending.size()) * q);
        return k < ascending.size() ? ascending[k] : std::nan("");
    }

    static ErrorFigures errorFigures(std::vector<double> values_m) {
        ErrorFigures f;
        if (values_m.empty()) return f;
        std::sort(values_m.begin(), values_m.end());
        f.median_m = percentile(values_m, 0.5);
        f.p75_m = percentile(values_m, 0.75);
        f.p90_m = percentile(values_m, 0.9);
        f.p95_m = percentile(values_m, 0.95);
        f.max_m = values_m.back();
        double sumSquared = 0;
        for (const double v : values_m) sumSquared += v * v;
        f.rms_m = std::sqrt(sumSquared / static_cast<double>(values_m.size()));
        return f;
    }

    // The errors of the filter's estimates (`smoothed`: of the settled
    // smoothed ones) in metres, in update order.
    static std::vector<double> errors_m(const std::vector<ScoredUpdate>& scored,
                                        const bool smoothed = false) {
        std::vector<double> res;
        res.reserve(scored.size());
        for (const ScoredUpdate& s : scored) {
            if (smoothed && !s.smoothed) continue;
            res.push_back((smoothed ? s.smoothedErr_cm : s.err_cm) / 100.0);
        }
        return res;
    }

    // One update's error as the competitions count it (competitionError_m of ScoredUpdate.h).
    static double competitionError_m(const ScoredUpdate& s) {
        return ::competitionError_m(s.est, s.gt, s.estStorey, s.gtStorey);
    }

    // The 75th percentile of competitionError_m() over the scored updates.
    static double competitionScore_m(const std::vector<ScoredUpdate>& scored) {
        std::vector<double> errors;
        errors.reserve(scored.size());
        for (const ScoredUpdate& s : scored) errors.push_back(competitionError_m(s));
        std::sort(errors.begin(), errors.end());
        return percentile(errors, 0.75);
    }

    template <typename T>
    static GridFigures gridFigures(const Grid<T>& grid, const std::vector<ScoredUpdate>& scored);
};

// Distances on a finished walkable grid: the node nearest to a position
// (kd-tree) and the walking distance between two positions, the length of
// the shortest route over links from the node nearest to the one to the node
// nearest to the other. A wall between them counts as the detour around it.
// The grid must not change while this lives.
template <typename T>
class GridDistances {
public:
    struct Nearest {
        // -1 for an empty grid.
        int node = -1;
        double distance_cm = std::numeric_limits<double>::infinity();
    };

    // An estimate farther than this from every node stands off the grid: more
    // than half a cell's diagonal away from the nearest node.
    double offGridLimit_cm() const { return 0.5 * std::sqrt(2.0) * grid.getGridSize_cm(); }

    explicit GridDistances(const Grid<T>& grid) : grid(grid), search(grid) {
        // The kd-tree of KNN without its construction log, which would land between the summary's lines.
        if (grid.getNumNodes() > 0)
            tree.emplace(3, grid, nanoflann::KDTreeSingleIndexAdaptorParams(KNN<Grid<T>>::maxLeafs));
    }

    // The nearest node, the lowest index among equally near ones.
    Nearest nearest(const Point3& p) const {
        Nearest res;
        if (!tree) return res;
        const float query[3] = {p.x, p.y, p.z};
        std::size_t idx[TIES] = {};
        float squared[TIES] = {};
        const std::size_t found = tree->knnSearch(query, TIES, idx, squared);
        if (found == 0) return res;
        for (std::size_t i = 0; i < found; ++i) {
            if (squared[i] != squared[0]) break;
            if (res.node < 0 || static_cast<int>(idx[i]) < res.node) res.node = static_cast<int>(idx[i]);
        }
        res.distance_cm = std::sqrt(static_cast<double>(squared[0]));
        return res;
    }

    // The walking distance from `from` to `to`, cm; infinity without a route
    // or a grid. Routes are kept per node pair, as a slow estimate asks for
    // the same pair update after update.
    double walking_cm(const Point3& from, const Point3& to) {
        return walking_cm(nearest(from).node, nearest(to).node);
    }

    double walking_cm(const int fromNode, const int toNode) {
        if (fromNode < 0 || toNode < 0) return std::numeric_limits<double>::infinity();
        if (fromNode == toNode) return 0;
        const uint64_t key = (static_cast<uint64_t>(fromNode) << 32) | static_cast<uint32_t>(toNode);
        const auto it = routes.find(key);
        if (it != routes.end()) return it->second;
        const std::vector<int> path = search.shortestPath(fromNode, toNode);
        const double len = path.empty() ? std::numeric_limits<double>::infinity() : search.length_cm(path);
        routes.emplace(key, len);
        return len;
    }

private:
    // Neighbours asked of the tree to find the lowest index among equally near
    // nodes: a position can be equally near to at most 8 nodes of a cubic raster.
    static constexpr std::size_t TIES = 8;

    using Tree = typename KNN<Grid<T>>::Tree;

    const Grid<T>& grid;
    GridShortestPath<T> search;
    std::optional<Tree> tree;
    std::unordered_map<uint64_t, double> routes;
};

template <typename T>
GridFigures RunMetrics::gridFigures(const Grid<T>& grid, const std::vector<ScoredUpdate>& scored) {
    GridFigures f;
    if (scored.empty()) return f;
    GridDistances<T> distances(grid);
    std::vector<double> walking_m;
    walking_m.reserve(scored.size());
    int offGrid = 0;
    for (const ScoredUpdate& s : scored) {
        const typename GridDistances<T>::Nearest est = distances.nearest(s.est);
        if (est.distance_cm > distances.offGridLimit_cm()) ++offGrid;
        const double w_cm = distances.walking_cm(est.node, distances.nearest(s.gt).node);
        if (std::isinf(w_cm)) {
            ++f.unreachable;
        } else {
            walking_m.push_back(w_cm / 100.0);
        }
    }
    std::sort(walking_m.begin(), walking_m.end());
    f.walkingMedian_m = percentile(walking_m, 0.5);
    f.walkingP75_m = percentile(walking_m, 0.75);
    f.offGridShare = static_cast<double>(offGrid) / static_cast<double>(scored.size());
    return f;
}
