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
                                      const StepDetectionSettings& cfg = {});
};
