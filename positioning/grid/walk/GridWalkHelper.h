#pragma once

// Building blocks of the greedy walker: the plan direction between two nodes,
// the neighbour best aligned with a heading, and the retry / turn-around
// strategy around a walk that may fail.

#include "positioning/Assertions.h"
#include "positioning/geo/Heading.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkState.h"

class GridWalkHelper {
public:
    // Plan direction from one node to another; fails for nodes with equal x and y.
    template <typename T>
    static Heading getHeading(const T& from, const T& to) {
        return Heading(from.x_cm, from.y_cm, to.x_cm, to.y_cm);
    }

    // The neighbour of `from` whose direction differs least from h. On a tie a
    // later neighbour on another height wins, so a stair link pointing the same
    // way as a storey link is taken. `from` must have a neighbour.
    template <typename T>
    static T& getBestNeighbor(Grid<T>& grid, const T& from, const Heading h) {
        Assert::isTrue(from._numNeighbors > 0, "node has no neighbors to walk to!");
        T* best = &grid.getNeighbor(from, 0);
        float bestDiff = h.getDiffHalfRAD(getHeading(from, *best));
        for (int i = 1; i < from._numNeighbors; ++i) {
            T& c = grid.getNeighbor(from, i);
            const float diff = h.getDiffHalfRAD(getHeading(from, c));
            if (diff < bestDiff || (diff == bestDiff && c.z_cm != best->z_cm)) {
                best = &c;
                bestDiff = diff;
            }
        }
        return *best;
    }

    // Up to numRetries walks, then one walk in the opposite heading, then the
    // start node's first neighbour. W provides
    // walk(grid, start, distance_m, headChange_rad), which returns a state with
    // a null node when it fails.
    template <typename W, typename T>
    static GridWalkState<T> retryOrInvert(W& w, const int numRetries, Grid<T>& grid,
                                          const GridWalkState<T>& start, const float distance_m,
                                          const float headChange_rad) {
        Assert::isTrue(distance_m >= 0, "distance must not be negative!");
        Assert::isNotNull(start.node, "starting node must not be null");

        GridWalkState<T> res;
        for (int i = 0; i < numRetries; ++i) {
            res = w.walk(grid, start, distance_m, headChange_rad);
            if (res.node != nullptr) return res;
        }

        const GridWalkState<T> inverted(start.node, start.heading.getInverted());
        res = w.walk(grid, inverted, distance_m, headChange_rad);
        if (res.node != nullptr) return res;

        Assert::isTrue(start.node->_numNeighbors > 0, "node has no neighbors to walk to!");
        return GridWalkState<T>(&grid.getNeighbor(*start.node, 0), start.heading);
    }
};
