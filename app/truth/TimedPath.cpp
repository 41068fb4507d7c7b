/*
 * Appends to a path's two parallel vectors, refusing an earlier time before either is touched; an
 * equal time passes.
 */
#include "app/truth/TimedPath.h"

#include "positioning/Exception.h"

void TimedPath::add(const double t_ms, const Point3& pos) {
    if (!times_ms.empty() && t_ms < times_ms.back()) {
        throw Exception("TimedPath::add: time " + std::to_string(t_ms) + " ms before the previous " +
                        std::to_string(times_ms.back()) + " ms");
    }
    times_ms.push_back(t_ms);
    points.push_back(pos);
}
