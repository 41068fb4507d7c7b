#include "positioning/floorplan/WallCrossings.h"

template <typename F>
void WallIndex::forEachCellOf(F&& f) const {
    for (uint32_t w = 0; w < walls.size(); ++w) {
        const Line2& l = walls[w];
        if (!finite(l)) continue;
        const int iLo = std::max(0, column(std::min(l.p1.x, l.p2.x) - SLACK_cm));
        const int iHi = std::min(nx - 1, column(std::max(l.p1.x, l.p2.x) + SLACK_cm));
        const int jLo = std::max(0, row(std::min(l.p1.y, l.p2.y) - SLACK_cm));
        const int jHi = std::min(ny - 1, row(std::max(l.p1.y, l.p2.y) + SLACK_cm));
        for (int j = jLo; j <= jHi; ++j)
            for (int i = iLo; i <= iHi; ++i) f(static_cast<size_t>(i) * ny + j, w);
    }
}

WallIndex::WallIndex(std::vector<Line2> walls, const float cell_cm) : walls(std::move(walls)), cell(cell_cm) {
    // A wall with a coordinate that is not finite is never crossed (see
    // crossing) and stays out of the buckets.
    const double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    for (const Line2& w : this->walls) {
        if (!finite(w)) continue;
        for (const Point2& p : {w.p1, w.p2}) {
            minX = std::min(minX, static_cast<double>(p.x));
            minY = std::min(minY, static_cast<double>(p.y));
            maxX = std::max(maxX, static_cast<double>(p.x));
            maxY = std::max(maxY, static_cast<double>(p.y));
        }
    }
    if (!(minX <= maxX) || !(cell > 0)) return;
    // a few stray walls far away must not make the buckets fill the memory
    cell = std::max(cell, std::max(maxX - minX, maxY - minY) / MAX_BUCKETS_PER_SIDE);
    invCell = 1 / cell;
    originX = minX;
    originY = minY;
    nx = static_cast<int>(std::floor((maxX - minX) * invCell)) + 1;
    ny = static_cast<int>(std::floor((maxY - minY) * invCell)) + 1;

    // Two passes, counting then filling, for one flat array of entries
    // per bucket.
    cellStart.assign(static_cast<size_t>(nx) * ny + 1, 0);
    forEachCellOf([&](const size_t c, uint32_t) { ++cellStart[c + 1]; });
    for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
    cellWalls.resize(cellStart.back());
    std::vector<uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
    forEachCellOf([&](const size_t c, const uint32_t w) {
        const Line2& l = this->walls[w];
        cellWalls[fill[c]++] = Entry{l.p1.x, l.p1.y, static_cast<double>(l.p2.x) - l.p1.x,
                                     static_cast<double>(l.p2.y) - l.p1.y, w};
    });
}
