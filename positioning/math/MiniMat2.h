#pragma once

// A 2 x 2 float matrix, just enough for the door test of the importance
// annotation: accumulate a scatter matrix of plan vectors and read its
// eigenvalues to tell whether the vectors lie along one line.

#include <cmath>

class MiniMat2 {
public:
    // Row order: a b / c d.
    float a = 0;
    float b = 0;
    float c = 0;
    float d = 0;

    struct EV {
        float e1;
        float e2;
    };

    // Adds the outer product (x, y)^T (x, y).
    void addSquared(const float x, const float y) {
        a += x * x;
        b += x * y;
        c += x * y;
        d += y * y;
    }

    // Both eigenvalues from trace and determinant, the larger first. Meant for
    // symmetric matrices, whose discriminant is never negative.
    EV getEigenvalues() const {
        const float T = a + d;
        const float D = a * d - b * c;
        const float root = std::sqrt(T * T / 4 - D);
        return EV{T / 2 + root, T / 2 - root};
    }
};
