#pragma once

// The figures that compare runs with each other, computed once after the
// replay from the report's scored updates: error percentiles, maximum and
// RMS, the right-storey share, the competition score, the walking-distance
// error and the share of estimates off the walkable grid. Every percentile
// follows the statistics lines' rule (Orvel::Statistics::getQuantile: the
// value at position trunc(n * q) of the ascending values, so the median is the
// upper middle value), so that a median here is the median of the summary.
// A figure over no values is NaN.

#include "app/eval/ScoredUpdate.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridDistances.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Error figures of a run's estimates against the truth, m.
struct ErrorFigures {
    static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    double median_m = NONE;
    double p75_m = NONE;
    double p90_m = NONE;
    double p95_m = NONE;
    double max_m = NONE;
    double rms_m = NONE;
};

// The walking-distance error and how much of the run the grid could not place.
struct GridFigures {
    static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    double walkingMedian_m = NONE;
    double walkingP75_m = NONE;
    // Scored updates whose estimate has no walkable route to the truth; left
    // out of the walking figures. A grid built from a drawing is one connected
    // piece, so only a hand-made one has them.
    int unreachable = 0;
    double offGridShare = NONE;
};

class RunMetrics {
public:
    // The value at position trunc(n * q) of `ascending`, q in [0, 1); NaN when there is none.
    static double percentile(const std::vector<double>& ascending, double q);

    static ErrorFigures errorFigures(std::vector<double> values_m);

    // The errors of the filter's estimates (`smoothed`: of the settled
    // smoothed ones) in metres, in update order.
    static std::vector<double> errors_m(const std::vector<ScoredUpdate>& scored, bool smoothed = false);

    // One update's error as the competitions count it (competitionError_m of ScoredUpdate.h).
    static double competitionError_m(const ScoredUpdate& s) {
        return ::competitionError_m(s.est, s.gt, s.estStorey, s.gtStorey);
    }

    // The 75th percentile of competitionError_m() over the scored updates.
    static double competitionScore_m(const std::vector<ScoredUpdate>& scored);

    template <typename T>
    static GridFigures gridFigures(const Grid<T>& grid, const std::vector<ScoredUpdate>& scored);
};

template <typename T>
GridFigures RunMetrics::gridFigures(const Grid<T>& grid, const std::vector<ScoredUpdate>& scored) {
    GridFigures f;
    if (scored.empty()) return f;
    GridDistances<T> distances(grid);
    std::vector<double> walking_m;
    walking_m.reserve(scored.size());
    int offGrid = 0;
    for (const ScoredUpdate& s : scored) {
        const typename GridDistances<T>::Nearest est = distances.nearest(s.est);
        if (est.distance_cm > distances.offGridLimit_cm()) ++offGrid;
        const double w_cm = distances.walking_cm(est.node, distances.nearest(s.gt).node);
        if (std::isinf(w_cm)) {
            ++f.unreachable;
        } else {
            walking_m.push_back(w_cm / 100.0);
        }
    }
    std::sort(walking_m.begin(), walking_m.end());
    f.walkingMedian_m = percentile(walking_m, 0.5);
    f.walkingP75_m = percentile(walking_m, 0.75);
    f.offGridShare = static_cast<double>(offGrid) / static_cast<double>(scored.size());
    return f;
}
