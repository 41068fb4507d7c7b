#pragma once

// Heading change from the gyroscope, off-line over a whole recording. The
// gyroscope measures the turn rate about the phone's own axes; the walker's
// turns are rotations about the vertical, whichever way the phone is tilted.
// The vertical in the phone's frame is the direction of gravity, which the
// accelerometer shows once the steps' bounce is averaged out:
//
//  1. gravity at each gyroscope reading: the mean accelerometer vector over
//     GRAVITY either way, made a unit vector u (pointing up: at rest the
//     accelerometer reads the floor's push);
//  2. the turn rate about the vertical is ω·u, counter-clockwise seen from
//     above positive, like plan headings;
//  3. it is integrated over the readings (trapezoids; the interval from the
//     sensor's own clock where the log has one, it is the accurate one) to
//     the heading H(t);
//  4. the turn file takes one sample every PERIOD: the change of H since the
//     previous sample, and the change of the walking direction, H averaged
//     over MOTION either way, which evens out the hand's sway of every pair
//     of steps.
//
//
// The gyroscope's bias is not estimated: phones deliver bias-compensated
// rates, and what is left drifts the heading by a few degrees a minute, which
// the filter's heading noise absorbs.

#include "positioning/motion/InertialSample.h"

#include <vector>

struct TurnDetectionSettings {
    double gravity_ms = 500;
    double period_ms = 200;
    double motion_ms = 600;
};

struct TurnDetectionSample {
    // ms on the clock of the samples
    double t_ms = 0;
    // degrees since the previous sample, counter-clockwise positive
    double deltaHeading_deg = 0;
    double deltaMotion_deg = 0;
};

class TurnDetection {
public:
    // The heading H (degrees, counter-clockwise positive, 0 at the first
    // reading) at every gyroscope reading. Both recordings in time order; an
    // empty accelerometer recording gives no heading.
    static std::vector<double> heading_deg(const std::vector<InertialSample>& acc,
                                           const std::vector<InertialSample>& gyro,
                                           const TurnDetectionSettings& cfg = {});

    // Samples at PERIOD, 2 PERIOD, ... up to end_ms (the clock of the
    // samples, counted from start_ms), as the turn file holds them.
    static std::vector<TurnDetectionSample> detect(const std::vector<InertialSample>& acc,
                                                   const std::vector<InertialSample>& gyro,
                                                   const double start_ms, const double end_ms,
                                                   const TurnDetectionSettings& cfg = {});
};
