#pragma once

// The detected steps and turns against the route of the reference points,
// where nothing else is known of a real walk: the route is the straight
// lines between consecutive reference points.
//
//  - Length: the steps between the first and the last reference point times
//    the step length, against the route's length; the step length that would
//    match is the route's length per step.
//  - Turns: each leg of at least MIN_LEG_m has a direction on the plan and a
//    detected heading, the mean of the gyroscope heading over the middle half
//    of the time it was walked. The route's turn between two legs is their
//    difference of direction within half a turn either way, or the same
//    turn the other way round where that is nearer the detected one (a
//    turn-about is the same line either way round); the
//    error is what the detected turn adds to or misses of it, and the drift
//    is the sum of these errors per minute from the first leg to the last.

#include <cstddef>
#include <vector>

namespace logimport {

struct RoutePoint {
    double t_ms = 0;
    double x_cm = 0, y_cm = 0;
};

struct RouteCheckResult {
    double route_m = 0;
    size_t steps = 0;
    // turns between legs: route and detected, degrees
    std::vector<double> routeTurn_deg, detectedTurn_deg;
    double routeTurnSum_deg = 0, detectedTurnSum_deg = 0, absRouteTurn_deg = 0;
    // detected minus route, summed, and per minute of the legs' span
    double drift_deg = 0, driftPerMinute_deg = 0;

    double matchingStepLength_m() const { return steps > 0 ? route_m / static_cast<double>(steps) : 0.0; }
};

class RouteCheck {
public:
    static constexpr double MIN_LEG_m = 2.0;

    // `steps_ms` and the heading (degrees at the times `heading_t_ms`) on the
    // clock of `points`.
    static RouteCheckResult check(const std::vector<RoutePoint>& points, const std::vector<double>& steps_ms,
                                  const std::vector<double>& heading_t_ms,
                                  const std::vector<double>& heading_deg);
};

} // namespace logimport
