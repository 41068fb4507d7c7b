#pragma once

// Lets a plain vector of grid nodes serve as the data set of a KNN index.
// Query results are positions in the vector. The vector must outlive the
// index and must not change while the index exists.

#include <cstddef>

template <typename Vector>
class KNNArray {
public:
    const Vector& elem;

    explicit KNNArray(const Vector& elem) : elem(elem) {}

    // nanoflann dataset adaptor.
    std::size_t kdtree_get_point_count() const { return elem.size(); }

    // dim 0, 1, 2 give x, y, z; any other dim throws "index out of bounds".
    float kdtree_get_pt(const std::size_t idx, const int dim) const { return elem[idx][dim]; }

    // Squared distance in cm²; size is ignored (always 3).
    float kdtree_distance(const float* p1, const std::size_t idx_p2, std::size_t /*size*/) const {
        const auto& n = elem[idx_p2];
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
};
