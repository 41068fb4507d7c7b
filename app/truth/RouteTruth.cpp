/*
 * Spreads a leg's duration over its points in proportion to the distance along the line, and words
 * waypoints for messages.
 */
#include "app/truth/RouteTruth.h"

#include <cstdio>

void RouteTruth::addLeg(const std::vector<Point3>& line, const double t0_ms, const double t1_ms) {
    std::vector<double> along{0};
    for (size_t k = 1; k < line.size(); ++k) along.push_back(along.back() + line[k - 1].getDistance(line[k]));
    const double length = along.back();
    for (size_t k = 1; k < line.size(); ++k) {
        // A repeated point would add a second entry at the same time; the last is kept so that a
        // leg without movement still ends at t1_ms.
        if (along[k] == along[k - 1] && k + 1 < line.size()) continue;
        // 300 cm into a 1000 cm leg gives 0.3, so 3000 ms of 10000.
        const double f = length > 0 ? along[k] / length : 1.0;
        path.add(k + 1 < line.size() ? t0_ms + (t1_ms - t0_ms) * f : t1_ms, line[k]);
    }
}

std::string RouteTruth::waypointText(const std::vector<int>& ids, const size_t i, const Point3& p) {
    const std::string id = i < ids.size() ? std::to_string(ids[i]) + " " : "";
    return "waypoint " + id + "(marker " + std::to_string(i + 1) + ") at (" + number(p.x) + ", " +
           number(p.y) + ", " + number(p.z) + ") cm";
}

std::string RouteTruth::number(const double v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f", v);
    return text;
}
