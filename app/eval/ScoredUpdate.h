#pragma once

// One scored update of a replay as the run report keeps it: estimate, ground
// truth, error and storeys, positions in centimetres.

#include "positioning/geo/Point3.h"

#include <cmath>
#include <cstdint>

struct ScoredUpdate {
    int cnt = 0;
    uint64_t ts = 0;
    int64_t time_ms = 0;
    Point3 est;
    Point3 gt;
    // The log time the ground truth was taken at, ms.
    double gtTime_ms = 0;
    float err_cm = 0;
    int estStorey = 0;
    int gtStorey = 0;

    // Smoothing on, once settled: the smoothed estimate, its error and storey.
    bool smoothed = false;
    Point3 smoothedEst;
    float smoothedErr_cm = 0;
    int smoothedStorey = 0;
};

// The competition score's error of one estimate, m: the horizontal distance
// plus this many metres for every storey between estimate and truth (the
// IPIN competitions' rule). Shared by the summary and the run metrics.
inline constexpr double COMPETITION_STOREY_PENALTY_m = 15.0;

inline double competitionError_m(const Point3& est, const Point3& gt, const int estStorey,
                                 const int gtStorey) {
    const double horizontal_cm =
        std::hypot(static_cast<double>(est.x) - gt.x, static_cast<double>(est.y) - gt.y);
    return horizontal_cm / 100.0 + COMPETITION_STOREY_PENALTY_m * std::abs(estStorey - gtStorey);
}
