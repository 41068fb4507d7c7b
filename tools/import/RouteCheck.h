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

#include <cmath>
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
                                  const std::vector<double>& heading_deg) {
        RouteCheckResult r;
        if (points.size() < 2) return r;
        for (size_t i = 1; i < points.size(); ++i)
            r.route_m +=
                std::hypot(points[i].x_cm - points[i - 1].x_cm, points[i].y_cm - points[i - 1].y_cm) / 100.0;
        for (const double t : steps_ms)
            if (t >= points.front().t_ms && t <= points.back().t_ms) ++r.steps;

        struct Leg {
            double direction_deg, heading_deg, from_ms, to_ms;
        };
        std::vector<Leg> legs;
        for (size_t i = 1; i < points.size(); ++i) {
            const RoutePoint &a = points[i - 1], &b = points[i];
            const double len_m = std::hypot(b.x_cm - a.x_cm, b.y_cm - a.y_cm) / 100.0;
            if (len_m < MIN_LEG_m) continue;
            const double from = a.t_ms + 0.25 * (b.t_ms - a.t_ms), to = a.t_ms + 0.75 * (b.t_ms - a.t_ms);
            double sum = 0;
            size_t n = 0;
            for (size_t k = 0; k < heading_t_ms.size(); ++k) {
                if (heading_t_ms[k] >= from && heading_t_ms[k] <= to) {
                    sum += heading_deg[k];
                    ++n;
                }
            }
            if (n == 0) continue;
            legs.push_back(
                {std::atan2(b.y_cm - a.y_cm, b.x_cm - a.x_cm) * 180.0 / M_PI, sum / n, a.t_ms, b.t_ms});
        }
        for (size_t i = 1; i < legs.size(); ++i) {
            const double detected = legs[i].heading_deg - legs[i - 1].heading_deg;
            double route = std::remainder(legs[i].direction_deg - legs[i - 1].direction_deg, 360.0);
            const double other = route - std::copysign(360.0, route);
            if (std::abs(other - detected) < std::abs(route - detected)) route = other;
            r.routeTurn_deg.push_back(route);
            r.detectedTurn_deg.push_back(detected);
            r.routeTurnSum_deg += route;
            r.detectedTurnSum_deg += detected;
            r.absRouteTurn_deg += std::abs(route);
        }
        r.drift_deg = r.detectedTurnSum_deg - r.routeTurnSum_deg;
        if (legs.size() > 1) {
            const double minutes = (legs.back().to_ms - legs.front().from_ms) / 60000.0;
            r.driftPerMinute_deg = minutes > 0 ? r.drift_deg / minutes : 0.0;
        }
        return r;
    }
};

} // namespace logimport
