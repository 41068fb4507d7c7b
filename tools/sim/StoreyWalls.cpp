/*
 * Answers height and wall questions about a building whose storeys are sorted by height.
 * wallsCrossed() picks a storey for each end with storeyAt() and counts its walls with
 * crossings().
 */
#include "tools/sim/StoreyWalls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sim {

size_t StoreyWalls::storeyAt(const float z_cm) const {
    size_t best = 0;
    for (size_t i = 1; i < storeys.size(); ++i) {
        // The strict comparison gives a height exactly between two storeys to the lower one.
        if (std::abs(storeys[i].z_cm - z_cm) < std::abs(storeys[best].z_cm - z_cm)) best = i;
    }
    return best;
}

double StoreyWalls::levelAt(const float z_cm) const {
    if (z_cm <= storeys.front().z_cm) return 0.0;
    for (size_t i = 0; i + 1 < storeys.size(); ++i) {
        if (z_cm <= storeys[i + 1].z_cm) {
            // With storeys at 0, 400 and 800 cm, a height of 500 gives 1 + 100 / 400 = 1.25.
            return i + (z_cm - storeys[i].z_cm) / (storeys[i + 1].z_cm - storeys[i].z_cm);
        }
    }
    return static_cast<double>(storeys.size() - 1);
}

double StoreyWalls::wallsCrossed(const Point3& a, const Point3& b) const {
    const Line2 ray(a.x, a.y, b.x, b.y);
    const size_t sa = storeyAt(a.z);
    const size_t sb = storeyAt(b.z);
    const double na = crossings(storeys[sa].walls, ray);
    if (sa == sb) return na;
    return 0.5 * (na + crossings(storeys[sb].walls, ray));
}

int StoreyWalls::crossings(const std::vector<Line2>& walls, const Line2& ray) {
    const float minX = std::min(ray.p1.x, ray.p2.x), maxX = std::max(ray.p1.x, ray.p2.x);
    const float minY = std::min(ray.p1.y, ray.p2.y), maxY = std::max(ray.p1.y, ray.p2.y);
    int n = 0;
    for (const Line2& w : walls) {
        // Bounding boxes that lie apart cannot intersect, so the exact test runs only for walls
        // near the ray.
        if (std::max(w.p1.x, w.p2.x) < minX || std::min(w.p1.x, w.p2.x) > maxX) continue;
        if (std::max(w.p1.y, w.p2.y) < minY || std::min(w.p1.y, w.p2.y) > maxY) continue;
        if (ray.getSegmentIntersection(w)) ++n;
    }
    return n;
}

} // namespace sim
