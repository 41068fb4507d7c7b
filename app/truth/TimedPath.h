#pragma once

// A path in time: positions (cm) at increasing moments (log ms), linearly
// interpolated in between and clamped to the first and last position
// outside. Two moments may be equal, where the path jumps; the later
// position then holds from that moment on.

#include "positioning/geo/Point3.h"

#include <algorithm>
#include <vector>

class TimedPath {
public:
    // Times must not decrease; Exception otherwise.
    void add(const double t_ms, const Point3& pos);

    bool empty() const { return points.empty(); }
    size_t size() const { return points.size(); }
    double firstTime_ms() const { return times_ms.front(); }
    double lastTime_ms() const { return times_ms.back(); }
    const std::vector<double>& times() const { return times_ms; }
    const std::vector<Point3>& positions() const { return points; }

    // Requires at least one position.
    Point3 at(const double t_ms) const {
        const auto after = std::upper_bound(times_ms.begin(), times_ms.end(), t_ms);
        if (after == times_ms.begin()) return points.front();
        if (after == times_ms.end()) return points.back();
        const size_t i = static_cast<size_t>(after - times_ms.begin());
        const double f = (t_ms - times_ms[i - 1]) / (times_ms[i] - times_ms[i - 1]);
        const Point3& a = points[i - 1];
        const Point3& b = points[i];
        return Point3(static_cast<float>(a.x + (b.x - a.x) * f), static_cast<float>(a.y + (b.y - a.y) * f),
                      static_cast<float>(a.z + (b.z - a.z) * f));
    }

private:
    std::vector<double> times_ms;
    std::vector<Point3> points;
};
