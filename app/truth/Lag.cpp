/*
 * Scores the shifts in the order 0, 100, -100, 200, -200 and so on, each by one median over all
 * estimates. That order settles ties, since only a strictly smaller median replaces the best. One
 * error buffer serves every round.
 */
#include "app/truth/Lag.h"

#include <algorithm>

std::optional<LagResult> Lag::find(const Truth& truth, const std::vector<TimedEstimate>& estimates) {
    if (estimates.empty()) return std::nullopt;
    std::optional<LagResult> best;
    std::vector<float> errors(estimates.size());
    for (int k = 0; k <= MAX_SHIFT_ms / STEP_ms; ++k) {
        for (const int sign : {1, -1}) {
            if (k == 0 && sign < 0) continue;
            const int shift_ms = sign * k * STEP_ms;
            const double median = medianAt(truth, estimates, shift_ms, errors);
            if (!best || median < best->median_cm) best = LagResult{shift_ms, median};
        }
    }
    return best;
}

double Lag::medianAt(const Truth& truth, const std::vector<TimedEstimate>& estimates, const int shift_ms,
                     std::vector<float>& errors) {
    errors.resize(estimates.size());
    for (size_t i = 0; i < estimates.size(); ++i)
        errors[i] = (estimates[i].est - truth.at(estimates[i].scoredTime_ms - shift_ms)).length();
    // Index 2 for 4 errors as for 5. Without estimates this would be end(), so callers must pass
    // at least one.
    const auto middle = errors.begin() + static_cast<long>(errors.size() / 2);
    std::nth_element(errors.begin(), middle, errors.end());
    return *middle;
}
