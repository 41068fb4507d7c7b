#pragma once

// The lag of an estimate: the time shift that brings it closest to the truth.
// An estimate that follows the walker a few seconds late is wrong by metres
// wherever the walker moves, yet it is a different fault from an estimate
// in the wrong place: the shift tells one from the other.
//
// For every shift s from -10 s to +10 s in steps of 100 ms, each estimate is
// compared with the truth s earlier than the time it is scored at, and the
// shift with the least median error wins; positive s means the estimate lags
// behind the walker. A tie goes to the shift nearest 0, and of two equally
// near to the positive one. The median is the statistics lines' (the upper
// middle value), so that a lag of 0 gives the error median of the run.

#include "app/truth/Truth.h"
#include "positioning/geo/Point3.h"

#include <optional>
#include <vector>

struct TimedEstimate {
    // The log time, ms, the estimate is scored at (Truth::scoredTime_ms).
    double scoredTime_ms = 0;
    Point3 est;
};

struct LagResult {
    int lag_ms = 0;
    // The median error at that shift, cm.
    double median_cm = 0;
};

class Lag {
public:
    static constexpr int MAX_SHIFT_ms = 10000;
    static constexpr int STEP_ms = 100;

    // None without estimates.
    static std::optional<LagResult> find(const Truth& truth, const std::vector<TimedEstimate>& estimates);

    // The median error, cm, with every estimate compared with the truth
    // `shift_ms` before its scoring time.
    static double medianAt(const Truth& truth, const std::vector<TimedEstimate>& estimates,
                           const int shift_ms, std::vector<float>& errors);
};
