#pragma once

// Which storey a height belongs to, as the radio models decide it: storey k
// reaches from the lowest height of storey k up to that of storey k + 1, the
// lowest storey without a lower bound and the top storey without an upper
// one. The program's rule (Helper::getFloorNrFloat) is 350 cm per storey,
// which is what `program()` gives; a fit must use the rule the filter scores
// with, or its storey losses land on the wrong readings.

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace calibration {

struct StoreyBands {
    // The lowest height of storeys 1, 2, ..., rising; storey 0 lies below the first.
    std::vector<double> lowest_cm;

    // 350 cm per storey, far enough up for any building the program draws.
    static StoreyBands program() {
        static constexpr double PER_STOREY_cm = 350.0;
        static constexpr int STOREYS = 40;
        StoreyBands b;
        for (int k = 1; k < STOREYS; ++k) b.lowest_cm.push_back(PER_STOREY_cm * k);
        return b;
    }

    int storeyOf(const double z_cm) const {
        int s = 0;
        while (s < static_cast<int>(lowest_cm.size()) && z_cm >= lowest_cm[static_cast<size_t>(s)]) ++s;
        return s;
    }

    // [lower, upper) of storey `s`, infinite at the ends.
    std::pair<double, double> band(const int s) const {
        const double inf = std::numeric_limits<double>::infinity();
        const size_t i = static_cast<size_t>(s);
        const double lo = (s == 0) ? -inf : lowest_cm[i - 1];
        const double hi = (i < lowest_cm.size()) ? lowest_cm[i] : inf;
        return {lo, hi};
    }
};

} // namespace calibration
