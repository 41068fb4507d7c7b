#pragma once

// What one filter update of a replay produced, as handed to the replay's
// listeners (reports, progress). Positions in centimetres.

#include "app/particles/MyControl.h"
#include "positioning/geo/Point3.h"

#include <cstdint>

struct ReplayUpdate {
    // 1 for the first update of the replay.
    int cnt = 0;

    // Log timestamp of the record that triggered the update, ms.
    uint64_t ts = 0;

    // Milliseconds since the first record of the log.
    int64_t time_ms = 0;

    // The control handed to the filter.
    MyControl ctrl;

    // The filter's estimate and the ground truth it is compared with.
    Point3 est;
    Point3 gt;

    // The log time the ground truth was taken at, ms.
    double gtTime_ms = 0;

    // Distance between the two, cm.
    float err_cm = 0;

    // False for the first updates, whose error enters no statistics.
    bool scored = false;
};
