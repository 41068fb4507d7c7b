#pragma once

// Shared fixtures of the walk simulator's tests: a temporary folder, the
// bundled building with its evaluation grid (built once per test program),
// and a small building of three storeys whose grid is made by the grid
// factory directly.

#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/Stair.h"
#include "positioning/floorplan/Stairs.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/factory/GridFactory.h"
#include "positioning/misc/Log.h"
#include "tests/support/BundledSite.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace simtest {

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/orvel-sim-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        path = name;
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

struct Building {
    Helper::VordaFloors floors;
    Grid<MyGridNode> grid{20};
    // the compass azimuth of the plan's +x axis, the site's azimuth_deg
    double azimuth_deg = 0;

    Building() = default;
    Building(const Helper::VordaFloors& floors, const double azimuth_deg)
        : floors(floors), azimuth_deg(azimuth_deg) {}
};

inline const std::string BUNDLED_DRAWING = std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/plan.svg";

// The bundled drawing and its evaluation grid, with the bundled site's
// azimuth; the construction log is swallowed.
inline const Building& bundledBuilding() {
    static const std::unique_ptr<Building> b = [] {
        const Log::To silent(nullptr);
        auto res =
            std::make_unique<Building>(Helper::getFloors(BUNDLED_DRAWING), Site::current().azimuth_deg);
        Helper::buildTheGrid(res->grid, res->floors);
        return res;
    }();
    return *b;
}

// Storey 0 (z 0): a 13 m × 9 m hall split at x = 600 by a wall with a door
// from y = 300 to 420. Storey 1 (z 380): the same hall without the wall,
// reached by a 6 m flight starting at x = 100, y 700 to 800. Storey 2 (z 720):
// the hall again, with no stairs to it.
// Waypoints: 1 (300, 200, 0) and 2 (1000, 200, 0) on both sides of the wall,
// 3 (1000, 600, 380) upstairs, 4 (5000, 5000, 0) far outside, 5 (300, 200, 720)
// on the storey without stairs.
inline std::unique_ptr<Building> smallBuilding() {
    auto b = std::make_unique<Building>();
    auto hall = [] {
        Floor f(1300, 900);
        f.addObstacle(Line2(10, 10, 1290, 10));
        f.addObstacle(Line2(1290, 10, 1290, 890));
        f.addObstacle(Line2(1290, 890, 10, 890));
        f.addObstacle(Line2(10, 890, 10, 10));
        return f;
    };
    b->floors.f0() = hall();
    b->floors.f0().addObstacle(Line2(600, 10, 600, 300));
    b->floors.f0().addObstacle(Line2(600, 420, 600, 890));
    b->floors.f1() = hall();
    b->floors.f2() = hall();
    b->floors.f3() = Floor(1300, 900);
    Stairs up;
    up.push_back(Stair(Line2(100, 700, 100, 800), Point2(600, 0)));
    b->floors.s01() = up;
    b->floors.gtwp = {{1, Point3(300, 200, 0)},
                      {2, Point3(1000, 200, 0)},
                      {3, Point3(1000, 600, 380)},
                      {4, Point3(5000, 5000, 0)},
                      {5, Point3(300, 200, 720)}};

    const Log::To silent(nullptr);
    GridFactory<MyGridNode> fac(b->grid);
    fac.addFloor(b->floors.f0(), 0);
    fac.addFloor(b->floors.f1(), 380);
    fac.addFloor(b->floors.f2(), 720);
    fac.addStairs(b->floors.s01(), 0, 380);
    return b;
}

} // namespace simtest
