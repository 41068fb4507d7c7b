#pragma once

// Importance of the walkable nodes: low right next to walls, higher at a
// comfortable distance from them, and raised near doors and staircases. The
// control-driven walker raises it to the fifth power when it picks a hop.
//
// addImportance runs once per storey, lowest first, on the finished grid. A
// call resets the storey's own nodes and then adds a door bonus to every node
// of the grid, so a storey keeps only the bonuses of the calls from its own
// onward, while stair and landing nodes collect those of all calls: the
// result depends on the order of the calls.

#include "positioning/Assertions.h"
#include "positioning/geo/BBox3.h"
#include "positioning/geo/Point3.h"
#include "positioning/geo/Units.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/factory/GridFactory.h"
#include "positioning/math/MiniMat2.h"
#include "positioning/math/distribution/Normal.h"
#include "positioning/misc/KNN.h"
#include "positioning/misc/KNNArray.h"
#include "positioning/misc/Log.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

class GridImportance {
private:
    // Squared distances (cm²) from nodes to the nearest door of one storey.
    // Every door lies at exactly the storey's height, so for a node dz above
    // or below it the squared distance is the squared plan distance of the
    // node's column plus dz², and the raster nodes of all storeys above each
    // other share one plan query. The sum is formed in the index's order and
    // rounding is monotone, so the value equals that of a query at the node
    // itself; whole-centimetre positions keep the tree's search exact up to
    // 2^24 cm² (about 41 m), beyond which the door bonus is 0 either way.
    // Nodes off the raster are queried directly.
    template <typename T>
    class PlanDistances {
    public:
        explicit PlanDistances(const Grid<T>& g) : gridSize_cm(static_cast<float>(g.getGridSize_cm())) {
            const BBox3 bb = g.getBBox();
            numX = std::max(0, static_cast<int>(bb.getMax().x / gridSize_cm) + 1);
            numY = std::max(0, static_cast<int>(bb.getMax().y / gridSize_cm) + 1);
            // A sparse grid over a vast area is cheaper to query node by node.
            const size_t cells = static_cast<size_t>(numX) * static_cast<size_t>(numY);
            if (cells > 4 * static_cast<size_t>(g.getNumNodes()) + 1024) numX = numY = 0;
            planSquared.assign(static_cast<size_t>(numX) * numY, -1.0f);
        }

        template <typename Index>
        float nearestSquared(const Index& knn, const T& n, const float z_cm) {
            const float ix = n.x_cm / gridSize_cm;
            const float iy = n.y_cm / gridSize_cm;
            if (ix != std::floor(ix) || iy != std::floor(iy) || ix < 0 || iy < 0 || ix >= numX ||
                iy >= numY) {
                return query(knn, n.x_cm, n.y_cm, n.z_cm);
            }
            float& plan = planSquared[static_cast<size_t>(ix) * numY + static_cast<size_t>(iy)];
            if (plan < 0) plan = query(knn, n.x_cm, n.y_cm, z_cm);
            const float dz = n.z_cm - z_cm;
            return plan + dz * dz;
        }

    private:
        const float gridSize_cm;
        int numX = 0;
        int numY = 0;
        // Per raster column; negative until queried.
        std::vector<float> planSquared;

        template <typename Index>
        static float query(const Index& knn, const float x, const float y, const float z) {
            const float point[3] = {x, y, z};
            size_t idx;
            float squared;
            knn.get(point, 1, &idx, &squared);
            return squared;
        }
    };

public:
    static constexpr const char* name = "GridImp";

    // Sets imp of every node at exactly z_cm from its wall distance, then adds
    // the door bonus of this storey to every node of g.
    template <typename T>
    void addImportance(Grid<T>& g, const float z_cm) {
        static Distribution::Normal<float> favorDoors(0, 1);

        Log::add(name, "adding importance information to all nodes at height " + std::to_string(z_cm));

        // Every raster position of the footprint at this height that is not walkable.
        Grid<T> inv(g.getGridSize_cm());
        GridFactory<T> fac(inv);
        fac.addInverted(g, z_cm);
        if (inv.getNumNodes() == 0) {
            const BBox3 bb = g.getBBox();
            const std::string msg =
                "inverted grid is empty! every raster position of the grid's footprint (x " +
                std::to_string(bb.getMin().x) + " to " + std::to_string(bb.getMax().x) + " cm, y " +
                std::to_string(bb.getMin().y) + " to " + std::to_string(bb.getMax().y) + " cm) at height " +
                std::to_string(z_cm) +
                " cm is walkable: the importance needs at least one wall position on the storey; expected "
                "walls inside the walkable area of that storey";
            // Caused by the drawing, not a misuse: the message alone, without the checks' prefix.
            throw Exception(msg);
        }

        KNN<Grid<T>, 3, float> knn(inv);
        std::vector<T> doors;

        constexpr int numNeighbors = 8;
        size_t indices[numNeighbors];
        float squaredDist[numNeighbors];
        std::vector<T*> neighbors;
        neighbors.reserve(numNeighbors);

        for (T& n1 : g) {
            if (n1.z_cm != z_cm) continue;

            const float point[3] = {n1.x_cm, n1.y_cm, n1.z_cm};
            // Fewer results when the wall grid holds fewer than 8 positions.
            const size_t numFound = knn.get(point, numNeighbors, indices, squaredDist);
            neighbors.clear();
            for (size_t i = 0; i < numFound; ++i) neighbors.push_back(&inv[static_cast<int>(indices[i])]);

            n1.imp = 1.0f;
            n1.imp += getWallImportance(Units::cmToM(std::sqrt(squaredDist[0])));

            if (isDoor(n1, neighbors)) doors.push_back(n1);
            if (isStaircase(g, n1)) doors.push_back(n1);
        }

        // A storey without doors and staircases gets no door bonus.
        if (doors.empty()) return;

        KNNArray<std::vector<T>> doorArray(doors);
        KNN<KNNArray<std::vector<T>>, 3, float> knnDoors(doorArray);
        PlanDistances column(g);
        for (T& n1 : g) {
            const float d_m = Units::cmToM(std::sqrt(column.nearestSquared(knnDoors, n1, z_cm)));
            n1.imp = static_cast<float>(n1.imp + 0.3 * favorDoors.getProbability(d_m));
        }
    }

    // Wall term for the distance to the nearest non-walkable position, clamped
    // to 2 m: a penalty close to walls, a bonus at about 0.9 m and far away.
    float getWallImportance(float dist_m) const {
        static Distribution::Normal<float> avoidWalls(0, 0.5);
        static Distribution::Normal<float> stickToWalls(0.9, 0.5);
        static Distribution::Normal<float> farAway(2.2, 0.5);

        dist_m = std::min(dist_m, 2.0f);
        return static_cast<float>(-0.3 * avoidWalls.getProbability(dist_m) +
                                  0.15 * stickToWalls.getProbability(dist_m) +
                                  0.15 * farAway.getProbability(dist_m));
    }

    // A door lies between wall positions on opposite sides of the node that line
    // up with it: their centroid is within 20 cm of the node and the wall
    // positions within 1 m scatter about the node along one line only. The
    // scatter is taken about the node itself, in the plan.
    template <typename T>
    bool isDoor(const T& nSrc, const std::vector<T*>& neighbors) const {
        if (neighbors.empty()) return false;

        const Point3 src = static_cast<Point3>(nSrc);
        Point3 centroid(0, 0, 0);
        for (const T* n : neighbors) centroid += static_cast<Point3>(*n);
        centroid /= static_cast<float>(neighbors.size());
        if (centroid.getDistance(src) > 20) return false;

        MiniMat2 m;
        int used = 0;
        for (const T* n : neighbors) {
            const Point3 d = static_cast<Point3>(*n) - src;
            if (d.length() <= 100) {
                m.addSquared(d.x, d.y);
                ++used;
            }
        }
        if (used <= 1) return false;

        MiniMat2::EV ev = m.getEigenvalues();
        if (ev.e1 < ev.e2) std::swap(ev.e1, ev.e2);
        return static_cast<double>(ev.e2) / static_cast<double>(ev.e1) < 0.15;
    }

    // True when a neighbour lies on another height: for a storey node, the foot
    // or head of a stair line.
    template <typename T>
    bool isStaircase(Grid<T>& g, const T& node) const {
        for (const T& n : g.neighbors(node)) {
            if (n.z_cm != node.z_cm) return true;
        }
        return false;
    }
};
