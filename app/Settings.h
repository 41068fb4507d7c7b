#pragma once

// Settings of the evaluation that are fixed in the program. The two drawing
// paths are relative to the working directory, like the recordings' paths;
// the program may replace them before the building is read.

#include <cstdint>
#include <string>

struct MiscSettings {
    // grid spacing
    static constexpr int gridSize_cm = 20;

    // milliseconds of recording between two filter updates
    static constexpr int timeSteps = 500;

    static constexpr int numParticles = 7500;

    // The largest walkable grid that Helper::buildTheGrid builds, in raster
    // positions of all storeys; a larger drawing is refused before anything
    // is allocated. The bundled building has 441188; a node takes about 140
    // bytes while the grid is built, so the default stays below 700 MiB.
    static constexpr std::uint64_t defaultMaxGridNodes = 5000000;
    static inline std::uint64_t maxGridNodes = defaultMaxGridNodes;

    // the building drawing read by Helper::getFloors
    static inline std::string floorplan = "./measurements/bergwerk/plan.svg";

    // a second drawing of the building; the evaluation does not read it
    static inline std::string floorplanPlot = "./measurements/bergwerk/plan_plots.svg";
};
