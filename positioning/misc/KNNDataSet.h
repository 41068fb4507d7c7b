#pragma once

// nanoflann's single documented dataset-adaptor contract (see KNN.h), written
// once for every container of grid points: Derived hands out its points
// through knnPoints(), a vector-like range of points with x_cm, y_cm, z_cm and
// operator[](dim). Derived from by Grid and KNNArray, so that a kd-tree over a
// grid and one over a plain vector of the same nodes measure alike and answer
// ties in the same order.

#include <cstddef>

template <typename Derived>
class KNNDataSet {
public:
    std::size_t kdtree_get_point_count() const { return points().size(); }

    // dim 0, 1, 2 give x, y, z; any other dim throws "index out of bounds".
    float kdtree_get_pt(const std::size_t idx, const int dim) const { return points()[idx][dim]; }

    // Squared distance in cm²; size is ignored (always 3).
    float kdtree_distance(const float* p1, const std::size_t idx_p2, std::size_t /*size*/) const {
        const auto& n = points()[idx_p2];
        const float dx = p1[0] - n.x_cm;
        const float dy = p1[1] - n.y_cm;
        const float dz = p1[2] - n.z_cm;
        return dx * dx + dy * dy + dz * dz;
    }

    // false: the index computes the bounding box itself.
    template <typename BBOX>
    bool kdtree_get_bbox(BBOX& /*bb*/) const {
        return false;
    }

private:
    decltype(auto) points() const { return static_cast<const Derived&>(*this).knnPoints(); }
};
