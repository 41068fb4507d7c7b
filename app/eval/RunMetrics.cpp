/*
 * Collects errors in metres, sorts them and reads figures at fixed positions. percentile() relies
 * on ascending input, which errorFigures() and competitionScore_m() ensure by sorting their own
 * copies.
 */
#include "app/eval/RunMetrics.h"

#include <cstddef>

double RunMetrics::percentile(const std::vector<double>& ascending, const double q) {
    // Negating the range test also refuses a NaN `q`.
    if (!(q >= 0 && q < 1)) return std::nan("");
    // Four values and `q` 0.5 give position 2, the third value. For no values the position is 0,
    // which the size test turns into NaN.
    const auto k = static_cast<size_t>(static_cast<double>(ascending.size()) * q);
    return k < ascending.size() ? ascending[k] : std::nan("");
}

ErrorFigures RunMetrics::errorFigures(std::vector<double> values_m) {
    ErrorFigures f;
    if (values_m.empty()) return f;
    std::sort(values_m.begin(), values_m.end());
    f.median_m = percentile(values_m, 0.5);
    f.p75_m = percentile(values_m, 0.75);
    f.p90_m = percentile(values_m, 0.9);
    f.p95_m = percentile(values_m, 0.95);
    f.max_m = values_m.back();
    double sumSquared = 0;
    for (const double v : values_m) sumSquared += v * v;
    f.rms_m = std::sqrt(sumSquared / static_cast<double>(values_m.size()));
    return f;
}

std::vector<double> RunMetrics::errors_m(const std::vector<ScoredUpdate>& scored, const bool smoothed) {
    std::vector<double> res;
    res.reserve(scored.size());
    for (const ScoredUpdate& s : scored) {
        // The smoothed list can be shorter than `scored`, so positions in the two need not match.
        if (smoothed && !s.smoothed) continue;
        res.push_back((smoothed ? s.smoothedErr_cm : s.err_cm) / 100.0);
    }
    return res;
}

double RunMetrics::competitionScore_m(const std::vector<ScoredUpdate>& scored) {
    std::vector<double> errors;
    errors.reserve(scored.size());
    for (const ScoredUpdate& s : scored) errors.push_back(competitionError_m(s));
    std::sort(errors.begin(), errors.end());
    return percentile(errors, 0.75);
}
