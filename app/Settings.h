#pragma once

// Settings of the evaluation that are fixed in the program. The two drawing
// paths are relative to the working directory, like the recordings' paths;
// the program may replace them before the building is read.

#include <string>

struct MiscSettings {
    // grid spacing
    static constexpr int gridSize_cm = 20;

    // milliseconds of recording between two filter updates
    static constexpr int timeSteps = 500;

    static constexpr int numParticles = 7500;

    // the building drawing read by Helper::getFloors
    static inline std::string floorplan = "./measurements/bergwerk/plan.svg";

    // a second drawing of the building; the evaluation does not read it
    static inline std::string floorplanPlot = "./measurements/bergwerk/plan_plots.svg";
};
