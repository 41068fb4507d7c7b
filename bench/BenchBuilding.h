#pragma once

// A realistic building for the grid benchmarks: four storeys of 80 m by 55 m
// at the evaluation's storey heights, with an outer wall, three east-west
// corridors joined by a north-south corridor, rows of 4 m rooms with a 1 m
// door each, halls around the three stairwells of the evaluation's grid
// assembly, and one drawn flight in the north-south corridor per storey pair.

#include "app/building/Helper.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/Stair.h"
#include "positioning/geo/Line2.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace BenchBuilding {

constexpr float WIDTH_cm = 8000;
constexpr float DEPTH_cm = 5500;
constexpr float WALL_MIN_cm = 100;
constexpr float WALL_MAX_X_cm = 7900;
constexpr float WALL_MAX_Y_cm = 5400;
constexpr float ROOM_cm = 400;
// The north-south corridor.
constexpr float NS_X1_cm = 3900;
constexpr float NS_X2_cm = 4200;

struct Band {
    float y1, y2;
    // Door wall of the rooms: their south (true) or north side.
    bool doorsSouth;
    // Whether the north-south corridor crosses the band.
    bool crossed;
    // Ranges of x without room walls: halls around the stairwells.
    std::vector<std::pair<float, float>> halls;
};

// A horizontal wall at y from WALL_MIN to WALL_MAX_X, with the given gaps in
// ascending order. Walls on the outer wall are not drawn twice.
inline void wallWithGaps(Floor& f, const float y, const std::vector<std::pair<float, float>>& gaps) {
    if (y == WALL_MIN_cm || y == WALL_MAX_Y_cm) return;
    float x = WALL_MIN_cm;
    for (const auto& [g1, g2] : gaps) {
        if (g1 > x) f.addObstacle(Line2(x, y, g1, y));
        x = g2;
    }
    if (x < WALL_MAX_X_cm) f.addObstacle(Line2(x, y, WALL_MAX_X_cm, y));
}

inline Floor storey() {
    Floor f(WIDTH_cm, DEPTH_cm);
    f.addObstacle(Line2(WALL_MIN_cm, WALL_MIN_cm, WALL_MAX_X_cm, WALL_MIN_cm));
    f.addObstacle(Line2(WALL_MAX_X_cm, WALL_MIN_cm, WALL_MAX_X_cm, WALL_MAX_Y_cm));
    f.addObstacle(Line2(WALL_MAX_X_cm, WALL_MAX_Y_cm, WALL_MIN_cm, WALL_MAX_Y_cm));
    f.addObstacle(Line2(WALL_MIN_cm, WALL_MAX_Y_cm, WALL_MIN_cm, WALL_MIN_cm));

    // Room rows between the corridors at y 1200-1500, 2500-2800 and 3800-4100.
    const std::vector<Band> bands = {
        {WALL_MIN_cm, 1200, false, false, {{1300, 1900}}},
        {1500, 2500, true, true, {}},
        {2800, 3800, true, true, {}},
        {4100, WALL_MAX_Y_cm, true, false, {{900, 2100}, {6100, 6900}}},
    };

    for (const Band& b : bands) {
        std::vector<float> walls = {WALL_MIN_cm};
        for (float x = WALL_MIN_cm + ROOM_cm; x < WALL_MAX_X_cm; x += ROOM_cm) {
            bool inHall = false;
            for (const auto& [x1, x2] : b.halls) inHall = inHall || (x > x1 && x < x2);
            if (b.crossed && x > NS_X1_cm - ROOM_cm / 2 && x < NS_X2_cm + ROOM_cm / 2) continue;
            if (!inHall) walls.push_back(x);
        }
        if (b.crossed) {
            walls.push_back(NS_X1_cm);
            walls.push_back(NS_X2_cm);
        }
        walls.push_back(WALL_MAX_X_cm);
        std::sort(walls.begin(), walls.end());
        for (size_t i = 1; i + 1 < walls.size(); ++i) f.addObstacle(Line2(walls[i], b.y1, walls[i], b.y2));

        // One 1 m door per room, a 3 m opening per hall; the north-south
        // corridor stays open on both sides of the band.
        std::vector<std::pair<float, float>> doors, crossing;
        for (size_t i = 0; i + 1 < walls.size(); ++i) {
            const float x1 = walls[i], x2 = walls[i + 1], mid = (x1 + x2) / 2;
            if (b.crossed && x1 == NS_X1_cm) {
                doors.emplace_back(x1, x2);
                crossing.emplace_back(x1, x2);
            } else {
                const float half = (x2 - x1 > ROOM_cm) ? 150 : 50;
                doors.emplace_back(mid - half, mid + half);
            }
        }
        wallWithGaps(f, b.doorsSouth ? b.y1 : b.y2, doors);
        wallWithGaps(f, b.doorsSouth ? b.y2 : b.y1, crossing);
    }
    return f;
}

// The whole building in the form the grid assembly takes.
inline Helper::VordaFloors floors() {
    Helper::VordaFloors floors;
    floors.f0() = floors.f1() = floors.f2() = floors.f3() = storey();
    // A straight flight up the north-south corridor, 6 m long.
    const Stairs flight = {Stair(Line2(NS_X1_cm + 50, 1700, NS_X2_cm - 50, 1700), Point2(0, 600))};
    floors.s01() = floors.s12() = floors.s23() = flight;
    return floors;
}

} // namespace BenchBuilding
