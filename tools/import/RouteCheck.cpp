/*
 * Measures how well detected steps and headings fit the straight lines between reference points.
 * One pass adds up the route and counts steps, a second reduces each usable leg to a direction and
 * a mean heading, and a third compares the turns between successive kept legs.
 */
#include "tools/import/RouteCheck.h"

#include <cmath>

namespace logimport {

RouteCheckResult RouteCheck::check(const std::vector<RoutePoint>& points, const std::vector<double>& steps_ms,
                                   const std::vector<double>& heading_t_ms,
                                   const std::vector<double>& heading_deg) {
    RouteCheckResult r;
    // A single point has no route; every figure stays zero.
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
        // A short leg still counts in route_m. Its neighbours are then compared directly with each
        // other.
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
        // Directions 170 and -170 differ by -340, which becomes 20. If 170 remains but -185 was
        // detected, the alternative -190 is nearer and is taken.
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
    // One leg has no turn, so the rate stays zero.
    if (legs.size() > 1) {
        const double minutes = (legs.back().to_ms - legs.front().from_ms) / 60000.0;
        r.driftPerMinute_deg = minutes > 0 ? r.drift_deg / minutes : 0.0;
    }
    return r;
}

} // namespace logimport
