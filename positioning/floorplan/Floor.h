#pragma once

// One storey of the building: its walls as plan segments (cm) and its extent
// along x and y (cm). The height of a storey is supplied by whoever builds
// the grid from it.

#include "positioning/geo/Line2.h"

#include <vector>

class Floor {
private:
    std::vector<Line2> lines;
    double width_cm = 0;
    double depth_cm = 0;

public:
    // A default floor has no extent; it is replaced by one read from the drawing before use.
    Floor() = default;
    Floor(const float width_cm, const float depth_cm) : width_cm(width_cm), depth_cm(depth_cm) {}

    const std::vector<Line2>& getObstacles() const { return lines; }
    void addObstacle(const Line2& l) { lines.push_back(l); }

    float getWidth_cm() const { return static_cast<float>(width_cm); }
    float getDepth_cm() const { return static_cast<float>(depth_cm); }
};
