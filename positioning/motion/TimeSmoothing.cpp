/*
 * Computes centred means over irregular sample times, which must rise. The Gaussian slides one
 * index window along the signal, while BoxMean prepares prefix sums once and answers each query
 * with two binary searches.
 */
#include "positioning/motion/TimeSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace TimeSmoothing {

std::vector<double> gaussian(const std::vector<double>& t_ms, const std::vector<double>& v,
                             const double sigma_ms) {
    std::vector<double> out(v.size());
    size_t lo = 0, hi = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        while (t_ms[lo] < t_ms[i] - 3 * sigma_ms) ++lo;
        while (hi < v.size() && t_ms[hi] <= t_ms[i] + 3 * sigma_ms) ++hi;
        double sum = 0, weights = 0;
        for (size_t j = lo; j < hi; ++j) {
            const double z = (t_ms[j] - t_ms[i]) / sigma_ms;
            const double w = std::exp(-0.5 * z * z);
            sum += w * v[j];
            weights += w;
        }
        // Sample i lies in its own window with weight 1, so for a positive sigma the divisor is at
        // least 1.
        out[i] = sum / weights;
    }
    return out;
}

BoxMean::BoxMean(const std::vector<double>& t_ms, const std::vector<double>& v)
    : t(t_ms), sums(v.size() + 1, 0.0) {
    for (size_t i = 0; i < v.size(); ++i) sums[i + 1] = sums[i] + v[i];
}

double BoxMean::at(const double at_ms, const double half_ms) const {
    const size_t lo = static_cast<size_t>(std::lower_bound(t.begin(), t.end(), at_ms - half_ms) - t.begin());
    const size_t hi = static_cast<size_t>(std::upper_bound(t.begin(), t.end(), at_ms + half_ms) - t.begin());
    // With values 2, 4, 6 the sums are 0, 2, 6, 12, and samples 1 to 2 average (12 - 2) / 2 = 5.
    if (hi > lo) return (sums[hi] - sums[lo]) / static_cast<double>(hi - lo);
    const size_t i = std::min(lo, t.size() - 1);
    // In an empty window lo is the first sample after it, so the nearest is that one or its
    // predecessor; a tie takes the later.
    const size_t j = i > 0 && std::abs(t[i - 1] - at_ms) < std::abs(t[i] - at_ms) ? i - 1 : i;
    return sums[j + 1] - sums[j];
}

} // namespace TimeSmoothing
