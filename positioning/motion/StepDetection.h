#pragma once

// Step detection from the accelerometer alone, off-line over a whole
// recording. Every step lifts and drops the walker's body once, so the
// magnitude of the acceleration (gravity plus the body's own) rises and falls
// once per step whatever way the phone is held:
//
//  1. the magnitude |a| of every reading is low-passed with a Gaussian of
//     SMOOTHING sigma (about 50 ms: the bounce of a step lasts half a second,
//     the jitter of the hand a few tens of milliseconds);
//  2. its slow baseline, gravity and the sensor's offset, is the box mean over
//     BASELINE either way, and is taken off;
//  3. a step is a local maximum of what is left that stands at least
//     MIN_PEAK above the baseline and MIN_RISE above the lowest value between
//     it and the neighbouring maximum on one side at least (a bump on a bump
//     is no step; the first step after standing rises from the baseline but
//     falls deep after it);
//  4. two steps are at least MIN_INTERVAL apart (the faster walker makes
//     about three a second): of two closer peaks the higher one stays;
//  5. walking is rhythmic: a peak with no other one within MAX_INTERVAL either
//     side is a knock or a handling of the phone, not a step, and is dropped.
//
// The step's time is its peak, a quarter of a step after the foot strikes.

#include "positioning/motion/InertialSample.h"
#include "positioning/motion/TimeSmoothing.h"

#include <algorithm>
#include <cstddef>
#include <vector>

struct StepDetectionSettings {
    double smoothing_ms = 50;
    double baseline_ms = 1000;
    double minPeak_mps2 = 0.6;
    double minRise_mps2 = 1.5;
    double minInterval_ms = 300;
    double maxInterval_ms = 1500;
};

class StepDetection {
public:
    // The step times (ms, the clock of the samples, rising) of an
    // accelerometer recording in time order.
    static std::vector<double> detect(const std::vector<InertialSample>& acc,
                                      const StepDetectionSettings& cfg = {}) {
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
            if (d[i] - std::min(before, after) < cfg.minRise_mps2) continue;
            if (!peaks.empty() && t[i] - peaks.back().t_ms < cfg.minInterval_ms) {
                if (d[i] > peaks.back().value) peaks.back() = {t[i], d[i]};
            } else {
                peaks.push_back({t[i], d[i]});
            }
        }

        std::vector<double> steps;
        for (size_t i = 0; i < peaks.size(); ++i) {
            const bool before = i > 0 && peaks[i].t_ms - peaks[i - 1].t_ms <= cfg.maxInterval_ms;
            const bool after =
                i + 1 < peaks.size() && peaks[i + 1].t_ms - peaks[i].t_ms <= cfg.maxInterval_ms;
            if (before || after) steps.push_back(peaks[i].t_ms);
        }
        return steps;
    }
};
