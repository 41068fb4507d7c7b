#pragma once

// The one building of the evaluation: four storeys, the stairs between them,
// their heights and the numbered ground-truth waypoints, all read from one
// SVG drawing whose layers follow a naming scheme ("floor_0" to "floor_3",
// "staircase_0_1" to "staircase_2_3", "ground_truth_0" to "ground_truth_3"
// and "ground_truth_0_5" to "ground_truth_2_5" half-way between storeys).

#include "Orvel/fs/File.h"
#include "app/OldGroundTruth.h"
#include "app/Settings.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/FloorplanFactorySVG.h"
#include "positioning/floorplan/Stairs.h"
#include "positioning/geo/Length.h"
#include "positioning/geo/Point3.h"

#include <string>
#include <unordered_map>

namespace Helper {

// centimetres per drawing unit of the building drawing
inline constexpr double DRAWING_SCALE_cm = 2.822222;

// The height of a storey in cm; storeys are 0 to 3.
inline int getHeight(const int floorNr) {
    switch (floorNr) {
    case 0:
        return 0;
    case 1:
        return 380;
    case 2:
        return 720;
    case 3:
        return 1060;
    default:
        throw "error";
    }
}

// Rounds toward zero to a multiple of the 20 cm grid spacing.
inline int align(const int val) {
    return val / 20 * 20;
}

// The storey of a height, assuming 350 cm per storey; there is no upper bound.
inline int getFloorNrFloat(const float z_cm) {
    return static_cast<int>(z_cm / 350.0f);
}

struct VordaFloors {
    Floor f0;
    Floor f1;
    Floor f2;
    Floor f3;

    Stairs s01;
    Stairs s12;
    Stairs s23;

    const LengthF h0;
    const LengthF h1;
    const LengthF h2;
    const LengthF h3;

    // every ground-truth waypoint by id: plan position and height in cm
    std::unordered_map<int, Point3> gtwp;

    VordaFloors()
        : h0(LengthF::cm(align(getHeight(0)))), h1(LengthF::cm(align(getHeight(1)))),
          h2(LengthF::cm(align(getHeight(2)))), h3(LengthF::cm(align(getHeight(3)))) {}
};

// Reads the whole building from the drawing. The drawing is loaded once for
// storeys and stairs and once more per waypoint layer. A waypoint id may occur
// on one layer only.
inline VordaFloors getFloors(const std::string& file = MiscSettings::floorplan) {
    const FloorplanFactorySVG factory(file, static_cast<float>(DRAWING_SCALE_cm));
    VordaFloors floors;

    floors.f0 = factory.getFloor("floor_0");
    floors.f1 = factory.getFloor("floor_1");
    floors.f2 = factory.getFloor("floor_2");
    floors.f3 = factory.getFloor("floor_3");

    floors.s01 = factory.getStairs("staircase_0_1");
    floors.s12 = factory.getStairs("staircase_1_2");
    floors.s23 = factory.getStairs("staircase_2_3");

    struct WaypointLayer {
        const char* name;
        int z_cm;
    };
    // half-way heights are integer sums halved with integer division
    const WaypointLayer layers[] = {
        {"ground_truth_0", getHeight(0)}, {"ground_truth_0_5", (getHeight(0) + getHeight(1)) / 2},
        {"ground_truth_1", getHeight(1)}, {"ground_truth_1_5", (getHeight(1) + getHeight(2)) / 2},
        {"ground_truth_2", getHeight(2)}, {"ground_truth_2_5", (getHeight(2) + getHeight(3)) / 2},
        {"ground_truth_3", getHeight(3)},
    };

    std::unordered_map<int, std::string> layerOf;
    for (const WaypointLayer& layer : layers) {
        const OldGroundTruth gt(file, layer.name, DRAWING_SCALE_cm);
        for (const auto& [id, pos] : gt.getWaypoints()) {
            const auto [it, added] = layerOf.emplace(id, layer.name);
            if (!added) {
                throw "waypoint id " + std::to_string(id) + " is on layer '" + it->second +
                    "' and on layer '" + layer.name + "' in '" + Orvel::File(file).getAbsolutePath() + "'";
            }
            floors.gtwp.emplace(id, Point3(pos.x, pos.y, static_cast<float>(layer.z_cm)));
        }
    }

    return floors;
}

} // namespace Helper
