#pragma once

// Greedy walker: turns by a random heading change and then always steps to the
// neighbour best aligned with its heading, turning again by the same change on
// every hop, so the path curves steadily. A walk that finds no neighbour within
// 45 degrees fails and is retried, then tried in the opposite direction.

#include "positioning/geo/Angle.h"
#include "positioning/geo/Heading.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalk.h"
#include "positioning/grid/walk/GridWalkHelper.h"
#include "positioning/grid/walk/GridWalkState.h"

#include <random>

template <typename T>
class GridWalkRandomHeadingUpdate : public GridWalk<T> {
public:
    // 10 degrees.
    static constexpr float HEADING_CHANGE_SIGMA = 0.17453292f;

    GridWalkRandomHeadingUpdate() : gen(1234), headingChangeDist(0, HEADING_CHANGE_SIGMA) {}

    // headChange_rad is ignored: the heading change is drawn at random.
    GridWalkState<T> getDestination(Grid<T>& grid, const GridWalkState<T>& start, const float distance_m,
                                    const float headChange_rad) override {
        (void)headChange_rad;
        return GridWalkHelper::retryOrInvert(*this, 2, grid, start, distance_m, -1);
    }

    // Hops greedily until distRest_m is used up, overshooting by up to one hop.
    // A headChange of exactly -1 requests a random draw. Returns a state with a
    // null node when the best direction of a hop is more than 45 degrees off.
    GridWalkState<T> walk(Grid<T>& grid, const GridWalkState<T>& cur, float distRest_m, float headChange) {
        static const float maxDiff_rad = Angle::degToRad(45);
        GridWalkState<T> from = cur;
        while (true) {
            if (headChange == -1) headChange = headingChangeDist(gen);

            GridWalkState<T> next = from;
            next.heading = from.heading + headChange;
            next.node = &GridWalkHelper::getBestNeighbor(grid, *from.node, next.heading);

            const float diff =
                GridWalkHelper::getHeading(*from.node, *next.node).getDiffHalfRAD(next.heading);
            if (diff > maxDiff_rad) return GridWalkState<T>();

            const float walked_m = next.node->getDistanceInMeter(*from.node);
            distRest_m -= walked_m;
            next.headingChange_rad += next.heading.getRAD() - from.heading.getRAD();
            next.distanceWalked_m += walked_m;

            if (distRest_m <= 0) return next;
            from = next;
        }
    }

private:
    // std::minstd_rand: multiplier 48271, modulus 2147483647.
    std::minstd_rand gen;
    std::normal_distribution<float> headingChangeDist;
};
