#pragma once

// How many walls a straight line crosses, as a multi-wall path-loss model
// counts them between a transmitter and a receiver.
//
// WallIndex holds the walls of one storey, sorted into square buckets, and
// counts the walls crossed by a plan segment from the buckets along it only.
// WallCrossings holds one WallIndex per storey and follows the straight line
// between two positions on different storeys through each storey in turn.
//
// What counts as a crossing, in plan (cm):
// - a wall meets the segment anywhere on it, its own end points included: a
//   line through the free end of a wall crosses that wall;
// - crossings closer than JOINT_cm to each other along the segment are one
//   wall: a line through the joint of two segments of a polyline, or through
//   walls that overlap, crosses one wall there;
// - a wall parallel to the segment is never crossed, a collinear one not
//   either: a line running along the face of a wall crosses only the walls
//   that meet that wall, each once;
// - a wall within JOINT_cm of either end of the segment is not between the
//   two ends: a transmitter mounted on a wall radiates into both rooms.

#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

class WallIndex {
public:
    // Crossings this close along the line are one wall, cm.
    static constexpr double JOINT_cm = 1.0;

    // `cell_cm` is the side of a bucket; a wall is in every bucket its
    // bounding box touches. The default, a few rooms wide, was the fastest on
    // the bundled building (about 100 walls on 80 m × 55 m per storey):
    // smaller buckets cost more in walking them than they save in walls tried.
    explicit WallIndex(std::vector<Line2> walls, float cell_cm = 500);

    const std::vector<Line2>& getWalls() const { return walls; }

    // Where the segment a→b meets `wall`, as the fraction t of the way from
    // a (0) to b (1); nothing when they do not meet or are parallel. In
    // double precision, from the single-precision coordinates, so that the
    // crossings of two walls at their common end point coincide.
    static std::optional<double> crossing(const Point2 a, const Point2 b, const Line2& wall) {
        const double bx = static_cast<double>(b.x) - a.x, by = static_cast<double>(b.y) - a.y;
        const double dx = static_cast<double>(wall.p2.x) - wall.p1.x;
        const double dy = static_cast<double>(wall.p2.y) - wall.p1.y;
        const double cx = static_cast<double>(wall.p1.x) - a.x, cy = static_cast<double>(wall.p1.y) - a.y;
        const double cross = bx * dy - by * dx;
        if (cross == 0) return std::nullopt;
        const double u = (cx * by - cy * bx) / cross;
        if (!(u >= 0 && u <= 1)) return std::nullopt;
        const double t = (cx * dy - cy * dx) / cross;
        if (!(t >= 0 && t <= 1)) return std::nullopt;
        return t;
    }

    // The walls crossed by the part of a→b from the fraction t0 (included)
    // to t1 (excluded) of the way; see the top of this file for what counts.
    int count(const Point2 a, const Point2 b, const double t0 = 0, const double t1 = 1) const {
        const double len_cm = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
        Found found;
        collect(a, b, len_cm, t0, t1, found);
        return countDistinct(found.begin(), found.end(), len_cm);
    }

    // The number of crossings in [first, last), fractions of a line of
    // `len_cm`, that lie more than JOINT_cm beyond the previous counted one;
    // sorts the range.
    static int countDistinct(double* first, double* last, const double len_cm) {
        if (first == last) return 0;
        std::sort(first, last);
        const double tol = JOINT_cm / len_cm;
        int n = 1;
        double prev = *first;
        for (const double* t = first; t != last; ++t) {
            if (*t - prev > tol) {
                ++n;
                prev = *t;
            }
        }
        return n;
    }

private:
    // Added around every range of buckets, so that rounding never misses the
    // bucket of a crossing.
    static constexpr double SLACK_cm = 0.5;
    static constexpr double MAX_BUCKETS_PER_SIDE = 1024;
    // Relative width by which the quick test exceeds the exact one, far above rounding.
    static constexpr double QUICK_MARGIN = 1e-9;

    std::vector<Line2> walls;
    double cell;
    double invCell = 0;
    double originX = 0, originY = 0;
    int nx = 0, ny = 0;
    // A wall in a bucket: its first end point and its extent, for a quick
    // test before the exact one, and its index.
    struct Entry {
        double x, y, dx, dy;
        uint32_t wall;
    };
    // The walls of bucket c are cellWalls[cellStart[c]] to cellWalls[cellStart[c + 1] - 1]; the
    // buckets are numbered column by column (c = column × ny + row).
    std::vector<uint32_t> cellStart;
    std::vector<Entry> cellWalls;

    // The crossings of one count: on the stack while there are few.
    class Found {
    public:
        void add(const double t) {
            if (n < INLINE) {
                few[n++] = t;
                return;
            }
            if (many.empty()) many.assign(few, few + INLINE);
            many.push_back(t);
        }
        double* begin() { return many.empty() ? few : many.data(); }
        double* end() { return many.empty() ? few + n : many.data() + many.size(); }

    private:
        static constexpr size_t INLINE = 64;
        double few[INLINE];
        size_t n = 0;
        std::vector<double> many;
    };

    // Clamped to one beyond the buckets on either side.
    int column(const double x) const {
        return static_cast<int>(
            std::clamp(std::floor((x - originX) * invCell), -1.0, static_cast<double>(nx)));
    }
    int row(const double y) const {
        return static_cast<int>(
            std::clamp(std::floor((y - originY) * invCell), -1.0, static_cast<double>(ny)));
    }

    // The crossings of a→b (`len_cm` long) with the walls in the buckets
    // along its part [t0, t1), each wall once per bucket it is in: the same
    // wall gives the same t in every bucket, and the count merges them.
    void collect(const Point2 a, const Point2 b, const double len_cm, double t0, double t1,
                 Found& found) const {
        if (cellWalls.empty() || !(len_cm > 2 * JOINT_cm) || !std::isfinite(len_cm)) return;
        const double endTol = JOINT_cm / len_cm;
        t0 = std::max(t0, endTol);
        t1 = std::min(t1, 1 - endTol);
        if (!(t0 < t1)) return;

        const double ax = a.x, ay = a.y;
        const double bx = static_cast<double>(b.x) - ax, by = static_cast<double>(b.y) - ay;
        const double x0 = ax + t0 * bx, x1 = ax + t1 * bx;
        const double y0 = ay + t0 * by, y1 = ay + t1 * by;
        const double minX = std::min(x0, x1), maxX = std::max(x0, x1);
        const double minY = std::min(y0, y1), maxY = std::max(y0, y1);
        const bool steep = !(std::abs(bx) > 1e-9);
        const double slope = steep ? 0 : by / bx;

        const int iLo = std::max(0, column(minX - SLACK_cm));
        const int iHi = std::min(nx - 1, column(maxX + SLACK_cm));
        for (int i = iLo; i <= iHi; ++i) {
            // the part of the segment within this column of buckets, in y
            double yLo = minY, yHi = maxY;
            if (!steep) {
                const double yl = ay + (std::clamp(originX + i * cell, minX, maxX) - ax) * slope;
                const double yr = ay + (std::clamp(originX + (i + 1) * cell, minX, maxX) - ax) * slope;
                yLo = std::min(yl, yr);
                yHi = std::max(yl, yr);
            }
            const int jLo = std::max(0, row(yLo - SLACK_cm));
            const int jHi = std::min(ny - 1, row(yHi + SLACK_cm));
            if (jLo > jHi) continue;
            // the buckets of a column lie one after the other
            const size_t first = static_cast<size_t>(i) * ny + jLo,
                         last = static_cast<size_t>(i) * ny + jHi + 1;
            for (uint32_t k = cellStart[first]; k < cellStart[last]; ++k) {
                // Without divisions, and a little wider than the exact
                // test, which decides on the few walls that pass.
                const Entry& e = cellWalls[k];
                double cross = bx * e.dy - by * e.dx;
                const double cx = e.x - ax, cy = e.y - ay;
                double un = cx * by - cy * bx, tn = cx * e.dy - cy * e.dx;
                if (cross < 0) {
                    cross = -cross;
                    un = -un;
                    tn = -tn;
                }
                const double margin = QUICK_MARGIN * cross;
                if (!(un >= -margin && un <= cross + margin)) continue;
                if (!(tn >= t0 * cross - margin && tn <= t1 * cross + margin)) continue;
                const std::optional<double> t = crossing(a, b, walls[e.wall]);
                if (t && *t >= t0 && *t < t1) found.add(*t);
            }
        }
    }

    static bool finite(const Line2& l) {
        return std::isfinite(l.p1.x) && std::isfinite(l.p1.y) && std::isfinite(l.p2.x) &&
               std::isfinite(l.p2.y);
    }

    // Calls f(bucket, wall) for every bucket the bounding box of every finite wall touches.
    template <typename F>
    void forEachCellOf(F&& f) const;
};

// The walls of a building, storey by storey (storey 0 first), and the walls
// crossed by the straight line between two positions in it.
//
// A line between two storeys runs through every storey between them, and
// only the walls of the storey it is in at a point can be crossed there.
// Both ends are taken at the same height above their own storey's floor
// (where exactly a transmitter and a phone are held is not known), so on a
// line across n storeys each storey between has a share of 1/n of the plan
// line and each of the two end storeys 1/(2n) at its end: the line to a node
// right below an access point crosses no walls, and one to a distant node
// two storeys down crosses the walls of the storey between on the middle
// half of the plan line and those of each end storey on its quarter.
// Counting the whole plan line on both end storeys instead would count the
// walls of a long line twice, and counting it on the node's storey alone
// would count walls the line passes above.
class WallCrossings {
public:
    WallCrossings() = default;
    explicit WallCrossings(std::vector<WallIndex> storeys) : storeys(std::move(storeys)) {}

    int numStoreys() const { return static_cast<int>(storeys.size()); }
    const WallIndex& storey(const int nr) const { return storeys.at(static_cast<size_t>(nr)); }

    // The walls crossed by the line from `from` on storey `fromStorey` to
    // `to` on storey `toStorey`; a storey outside the building has no walls.
    int count(const Point2 from, const int fromStorey, const Point2 to, const int toStorey) const {
        if (fromStorey == toStorey) return has(fromStorey) ? storeys[fromStorey].count(from, to) : 0;
        const double n = std::abs(static_cast<double>(toStorey) - fromStorey);
        const int lo = std::max(0, std::min(fromStorey, toStorey));
        const int hi = std::min(numStoreys() - 1, std::max(fromStorey, toStorey));
        int walls = 0;
        for (int s = lo; s <= hi; ++s) {
            // the storey's place along the line, 0 at `from`, n at `to`
            const double j = std::abs(static_cast<double>(s) - fromStorey);
            const double t0 = (j == 0) ? 0.0 : (j - 0.5) / n;
            const double t1 = (j == n) ? 1.0 : (j + 0.5) / n;
            walls += storeys[s].count(from, to, t0, t1);
        }
        return walls;
    }

private:
    std::vector<WallIndex> storeys;

    bool has(const int s) const { return s >= 0 && s < numStoreys(); }
};
