#pragma once

#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridShortestPath.h"
#include "positioning/misc/KNN.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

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
