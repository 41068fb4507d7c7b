#pragma once

// The evaluation's walker. Each hop is drawn among the current node's
// neighbours, weighted by how well the direction from the walk's start node
// matches the requested heading and by the neighbour's importance to the fifth
// power. The walked distance and the heading change are scattered randomly
// first, so the particle cloud spreads.
//
// All random engines have fixed seeds; the distributions inside the functions
// are shared by every walker of the process, so a run is reproducible given
// the same sequence of calls.

#include "positioning/geo/Angle.h"
#include "positioning/geo/Heading.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalk.h"
#include "positioning/grid/walk/GridWalkHelper.h"
#include "positioning/grid/walk/GridWalkState.h"
#include "positioning/math/DrawList.h"
#include "positioning/math/distribution/Normal.h"
#include "positioning/math/distribution/Uniform.h"

#include <cmath>
#include <limits>
#include <random>

template <typename T>
class GridWalkSimpleControl : public GridWalk<T> {
public:
    // 10 degrees.
    static constexpr float HEADING_CHANGE_SIGMA = 0.17453292f;

    GridWalkSimpleControl() : gen(1234), headingChangeDist(0, HEADING_CHANGE_SIGMA) {}

    // Walks on average twice distance_m (sigma 50 %) and turns by
    // headChange_rad (sigma 1 %).
    GridWalkState<T> getDestination(Grid<T>& grid, const GridWalkState<T>& start, const float distance_m,
                                    const float headChange_rad) override {
        static Distribution::Normal<float> dWalk(1, 0.5);
        static Distribution::Normal<float> dHead(1, 0.01);
        const float walk_m = 2 * dWalk.draw() * distance_m;
        const float change_rad = headChange_rad * dHead.draw();
        return walk(grid, start, walk_m, change_rad);
    }

    // Hops until distance_m is reached, overshooting by up to one hop. When the
    // neighbourhood offers a probability mass below 0.1 the walk restarts from
    // the start node, at most five times; the fifth restart gives up the
    // requested heading for a random one. The accumulators of the result are NaN.
    GridWalkState<T> walk(Grid<T>& grid, const GridWalkState<T>& start, const float distance_m,
                          const float headChange_rad) {
        static Distribution::Uniform<float> dChange(Angle::degToRad(0), Angle::degToRad(359));

        int retries = 5;
        float walked_m = 0;
        GridWalkState<T> cur = start;
        Heading reqHeading = start.heading + headChange_rad;
        weights.clear();

        while (distance_m > walked_m) {
            drawer.reset();
            // Candidates are judged from the start node, not the current one.
            // Their indices come from the current node, so a cached weight
            // needs no access to the candidate's own record.
            const T& from = *cur.node;
            for (int i = 0; i < from._numNeighbors; ++i) {
                T& n = grid.getNeighbor(from, i);
                drawer.add(n, weights.get(from._neighbors[i],
                                          [&] { return getProbability(*start.node, n, reqHeading); }));
            }

            if (drawer.getCumProbability() < 0.1 && --retries >= 0) {
                walked_m = 0;
                cur = start;
                if (retries == 0) {
                    reqHeading = Heading(dChange.draw());
                    weights.clear();
                }
                continue;
            }

            T& n = drawer.get();
            walked_m += n.getDistanceInMeter(*cur.node);
            cur.node = &n;
        }

        cur.distanceWalked_m = std::numeric_limits<float>::quiet_NaN();
        cur.headingChange_rad = std::numeric_limits<float>::quiet_NaN();
        cur.heading = reqHeading;
        return cur;
    }

    // Weight of stepping onto `possible` for a walk that began at `start` and
    // heads `head`: 0 for the start node itself, 0.5 straight above or below
    // it, else a normal density (sigma 15 degrees) of the angle off the heading
    // times the importance to the fifth power.
    double getProbability(const T& start, const T& possible, const Heading head) const {
        if (possible.x_cm == start.x_cm && possible.y_cm == start.y_cm) {
            return (possible.z_cm == start.z_cm) ? 0.0 : 0.5;
        }
        static const float sigma_rad = Angle::degToRad(15);
        const float diff = GridWalkHelper::getHeading(start, possible).getDiffHalfRAD(head);
        return Distribution::Normal<float>::getProbability(0, sigma_rad, diff) * std::pow(possible.imp, 5);
    }

private:
    // The weights of the candidates of one walk. A weight depends only on the
    // start node, the candidate and the requested heading, which stay fixed
    // during a walk until a restart draws a new heading, while consecutive
    // hops share most of their candidates. Direct-mapped by node index.
    class WeightCache {
    public:
        void clear() {
            for (Slot& s : slots) s.idx = -1;
        }

        template <typename Compute>
        double get(const int idx, Compute compute) {
            Slot& s = slots[static_cast<unsigned>(idx) % NUM_SLOTS];
            if (s.idx != idx) {
                s.idx = idx;
                s.weight = compute();
            }
            return s.weight;
        }

    private:
        static constexpr unsigned NUM_SLOTS = 64;
        struct Slot {
            int idx = -1;
            double weight = 0;
        };
        Slot slots[NUM_SLOTS];
    };

    // Not drawn from by this walker.
    std::minstd_rand gen;
    std::normal_distribution<float> headingChangeDist;
    DrawList<T&> drawer;
    WeightCache weights;
};
