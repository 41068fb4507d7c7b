#pragma once

// Nearest-neighbour queries over a static set of grid nodes: a thin wrapper
// around nanoflann's kd-tree (KDTreeSingleIndexAdaptor, squared-Euclidean
// metric L2_Simple_Adaptor) in three dimensions, centimetres.
//
// The data set is read in place through the dataset-adaptor contract that
// nanoflann expects of it (KNNDataSet gives it to Grid and KNNArray):
//   std::size_t kdtree_get_point_count() const   number of points
//   Scalar kdtree_get_pt(std::size_t idx, int dim) const
//                                                coordinate dim (0 x, 1 y, 2 z)
//                                                of point idx
//   Scalar kdtree_distance(const Scalar* p1, std::size_t idx_p2, std::size_t size) const
//                                                squared distance from p1 to point idx_p2
//   template <class BBOX> bool kdtree_get_bbox(BBOX& bb) const
//                                                false: the tree computes the box
// The index refers to the data set and never copies it: the data set must
// outlive the index and must not change after construction. Query results
// are indices into the data set.

#include "positioning/Assertions.h"
#include "positioning/misc/Log.h"

#include <nanoflann.hpp>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>

template <typename DataSet, int DIM = 3, typename Scalar = float>
class KNN {
public:
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<
        nanoflann::L2_Simple_Adaptor<Scalar, DataSet, Scalar, std::size_t>, DataSet, DIM, std::size_t>;

    // Maximum number of points in a leaf of the tree.
    static constexpr std::size_t maxLeafs = 10;

    // Log component.
    static constexpr const char* name = "KNN";

private:
    Tree tree;
    const DataSet& data;

    // This nanoflann builds an empty tree without complaint and then answers
    // every query with nothing, which would leave the caller's result arrays
    // unwritten.
    static const DataSet& nonEmpty(const DataSet& data) {
        Assert::isTrue(data.kdtree_get_point_count() > 0, "cannot build a kd-tree over an empty data set");
        return data;
    }

public:
    explicit KNN(const DataSet& data)
        : tree(DIM, nonEmpty(data),
               nanoflann::KDTreeSingleIndexAdaptorParams(
                   maxLeafs, nanoflann::KDTreeSingleIndexAdaptorFlags::SkipInitialBuildIndex)),
          data(data) {
        Log::add(name, "building kd-tree for " + std::to_string(data.kdtree_get_point_count()) + " elements",
                 false);
        Log::tick();
        tree.buildIndex();
        Log::tock();
    }

    KNN(const KNN&) = delete;
    KNN& operator=(const KNN&) = delete;

    // The numNeighbors nearest points to the DIM coordinates at point, nearest
    // first: data-set indices and squared distances. Returns how many were
    // written, which is fewer than asked only when the data set is smaller.
    std::size_t get(const Scalar* point, const int numNeighbors, std::size_t* indices,
                    Scalar* squaredDist) const {
        Assert::isTrue(numNeighbors > 0, "number of neighbours to search must be positive");
        return tree.knnSearch(point, static_cast<std::size_t>(numNeighbors), indices, squaredDist);
    }

    // Distance from the point given by the DIM values of lst to the nearest
    // point of the data set.
    Scalar getNearestDistance(const std::initializer_list<Scalar> lst) const {
        Assert::isTrue(lst.size() == static_cast<std::size_t>(DIM),
                       "query point has the wrong number of coordinates");
        std::size_t idx;
        Scalar squaredDist;
        get(lst.begin(), 1, &idx, &squaredDist);
        return std::sqrt(squaredDist);
    }
};
