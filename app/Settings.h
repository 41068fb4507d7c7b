#pragma once

// Settings of the evaluation that are fixed in the program. The building
// itself, its drawing included, comes from the loaded site (Site::current()).

#include <cstdint>
#include <string>

struct MiscSettings {
    // grid spacing
    static constexpr int gridSize_cm = 20;

    // milliseconds of recording between two filter updates
    static constexpr int timeSteps = 500;

    // Kept for the defined evaluation's API; the filter takes its particle
    // count from the method: Method().filter.particles, the same number.
    static constexpr int numParticles = 7500;

    // The largest walkable grid that Helper::buildTheGrid builds, in raster
    // positions of all storeys; a larger drawing is refused before anything
    // is allocated. The bundled building has 441188; a node takes about 140
    // bytes while the grid is built, so the default stays below 700 MiB.
    static constexpr std::uint64_t defaultMaxGridNodes = 5000000;
    static inline std::uint64_t maxGridNodes = defaultMaxGridNodes;

    // The drawing of the bundled building and a second one, which is not
    // shipped, relative to the working directory. Kept for the defined
    // evaluation's API; nothing reads them: the building is read from the
    // loaded site's drawing, Site::current().drawing (Helper::getFloors()).
    static inline std::string floorplan = "./measurements/bergwerk/plan.svg";
    static inline std::string floorplanPlot = "./measurements/bergwerk/plan_plots.svg";
};
