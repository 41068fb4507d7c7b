#pragma once

// One scored update of a replay as the run report keeps it: estimate, ground
// truth, error and storeys, positions in centimetres.

#include "positioning/geo/Point3.h"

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
