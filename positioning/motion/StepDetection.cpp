/*
 * Turns an accelerometer recording into step times in three passes over one detrended signal.
 * Local maxima are collected first, then thinned by rise and spacing into peaks, and last the
 * isolated peaks are dropped. Each pass relies on the time order kept by the one before.
 */
#include "positioning/motion/StepDetection.h"

#include "positioning/motion/TimeSmoothing.h"

#include <algorithm>
#include <cstddef>

std::vector<double> StepDetection::detect(const std::vector<InertialSample>& acc,
                                          const StepDetectionSettings& cfg) {
    if (acc.size() < 3) return {};
    std::vector<double> t(acc.size()), m(acc.size());
    for (size_t i = 0; i < acc.size(); ++i) {
        t[i] = acc[i].t_ms;
        m[i] = acc[i].norm();
    }
    const std::vector<double> smooth = TimeSmoothing::gaussian(t, m, cfg.smoothing_ms);
    const TimeSmoothing::BoxMean baseline(t, m);
    std::vector<double> d(acc.size());
    for (size_t i = 0; i < acc.size(); ++i) d[i] = smooth[i] - baseline.at(t[i], cfg.baseline_ms);

    // local maxima high enough, with the lowest values between them
    std::vector<size_t> maxima;
    // The mixed >= and > pick one sample of a plateau, its last: 1, 2, 2, 1 gives index 2.
    for (size_t i = 1; i + 1 < d.size(); ++i)
        if (d[i] >= d[i - 1] && d[i] > d[i + 1] && d[i] >= cfg.minPeak_mps2) maxima.push_back(i);
    auto lowest = [&](const size_t from, const size_t to) {
        double v = d[from];
        for (size_t k = from; k <= to; ++k) v = std::min(v, d[k]);
        return v;
    };

    struct Peak {
        double t_ms, value;
    };
    std::vector<Peak> peaks;
    for (size_t m = 0; m < maxima.size(); ++m) {
        const size_t i = maxima[m];
        const double before = lowest(m > 0 ? maxima[m - 1] : 0, i);
        const double after = lowest(i, m + 1 < maxima.size() ? maxima[m + 1] : d.size() - 1);
        // The deeper side decides: a peak of 1.0 with lows 0.2 and -0.8 rises 1.8 and passes a
        // minimum of 1.5.
        if (d[i] - std::min(before, after) < cfg.minRise_mps2) continue;
        if (!peaks.empty() && t[i] - peaks.back().t_ms < cfg.minInterval_ms) {
            // A replacement also moves the time the next maximum is measured from.
            if (d[i] > peaks.back().value) peaks.back() = {t[i], d[i]};
        } else {
            peaks.push_back({t[i], d[i]});
        }
    }

    std::vector<double> steps;
    for (size_t i = 0; i < peaks.size(); ++i) {
        // Neighbours are looked up in peaks, not steps, so dropping one peak never isolates
        // another.
        const bool before = i > 0 && peaks[i].t_ms - peaks[i - 1].t_ms <= cfg.maxInterval_ms;
        const bool after = i + 1 < peaks.size() && peaks[i + 1].t_ms - peaks[i].t_ms <= cfg.maxInterval_ms;
        if (before || after) steps.push_back(peaks[i].t_ms);
    }
    return steps;
}
