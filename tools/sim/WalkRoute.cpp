/*
 * Measures a polyline by the distance walked along it. The constructor fills the points and their
 * cumulative metres in step, and segmentAt() searches those distances for at(), direction() and
 * onStairs(), which each handle routes of fewer than two points first.
 */
#include "tools/sim/WalkRoute.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sim {

WalkRoute::WalkRoute(const std::vector<Point3>& points) {
    for (const Point3& p : points) {
        // Dropping near-duplicates also keeps every segment longer than zero, which the division
        // in at() relies on.
        if (!pts.empty() && pts.back().getDistance(p) < 0.1f) continue;
        cum_m.push_back(pts.empty() ? 0.0 : cum_m.back() + dist_m(pts.back(), p));
        pts.push_back(p);
    }
}

Point3 WalkRoute::at(const double d_m) const {
    if (pts.size() < 2) return pts.empty() ? Point3() : pts.front();
    if (d_m <= 0.0) return pts.front();
    if (d_m >= length_m()) return pts.back();
    const size_t i = segmentAt(d_m);
    const double f = (d_m - cum_m[i]) / (cum_m[i + 1] - cum_m[i]);
    return pts[i] + (pts[i + 1] - pts[i]) * static_cast<float>(f);
}

std::optional<double> WalkRoute::direction(const double d_m) const {
    if (pts.size() < 2) return std::nullopt;
    const size_t i = segmentAt(std::clamp(d_m, 0.0, length_m()));
    const double dx = static_cast<double>(pts[i + 1].x) - pts[i].x;
    const double dy = static_cast<double>(pts[i + 1].y) - pts[i].y;
    if (std::hypot(dx, dy) < 0.5) return std::nullopt;
    return std::atan2(dy, dx);
}

bool WalkRoute::onStairs(const double d_m) const {
    if (pts.size() < 2) return false;
    const size_t i = segmentAt(std::clamp(d_m, 0.0, length_m()));
    const double len_cm = (cum_m[i + 1] - cum_m[i]) * 100.0;
    // A 100 cm segment counts as stairs when it rises or falls by more than 20 cm.
    return std::abs(static_cast<double>(pts[i + 1].z) - pts[i].z) > 0.2 * len_cm;
}

double WalkRoute::dist_m(const Point3& a, const Point3& b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    const double dz = static_cast<double>(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) / 100.0;
}

size_t WalkRoute::segmentAt(const double d_m) const {
    const auto it = std::upper_bound(cum_m.begin(), cum_m.end(), d_m);
    // With distances 0, 2, 5, a d_m of 2 falls in segment 1, the later one; a d_m of 5 would give
    // 2 and is capped to 1.
    const size_t i = static_cast<size_t>(std::max<std::ptrdiff_t>(1, it - cum_m.begin())) - 1;
    return std::min(i, pts.size() - 2);
}

} // namespace sim
