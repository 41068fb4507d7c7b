#pragma once

// Lets a plain vector of grid nodes serve as the data set of a KNN index.
// Query results are positions in the vector. The vector must outlive the
// index and must not change while the index exists.

#include "positioning/misc/KNNDataSet.h"

template <typename Vector>
class KNNArray : public KNNDataSet<KNNArray<Vector>> {
public:
    const Vector& elem;

    explicit KNNArray(const Vector& elem) : elem(elem) {}

    const Vector& knnPoints() const { return elem; }
};
