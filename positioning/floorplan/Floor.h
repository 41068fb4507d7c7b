#pragma once

// One storey of the building: its walls as plan segments (cm) and its extent
// along x and y (cm). The height of a storey is supplied by whoever builds
// the grid from it. A storey read from a drawing also knows where it and
// each of its walls come from, for messages about them.

#include "positioning/geo/Line2.h"

#include <cstddef>
#include <string>
#include <vector>

class Floor {
private:
    std::vector<Line2> lines;
    // parallel to lines; empty texts for walls of unknown origin
    std::vector<std::string> lineOrigins;
    double width_cm = 0;
    double depth_cm = 0;
    std::string origin;

public:
    // A default floor has no extent; it is replaced by one read from the drawing before use.
    Floor() = default;
    Floor(const float width_cm, const float depth_cm) : width_cm(width_cm), depth_cm(depth_cm) {}

    const std::vector<Line2>& getObstacles() const { return lines; }
    void addObstacle(const Line2& l) { addObstacle(l, ""); }
    void addObstacle(const Line2& l, const std::string& lineOrigin) {
        lines.push_back(l);
        lineOrigins.push_back(lineOrigin);
    }
    // e.g. "segment 2 of path 'p7' at line 12"; empty when unknown
    const std::string& getObstacleOrigin(const std::size_t i) const { return lineOrigins.at(i); }

    float getWidth_cm() const { return static_cast<float>(width_cm); }
    float getDepth_cm() const { return static_cast<float>(depth_cm); }

    // e.g. "layer 'floor_0' of '/path/plan.svg'"; empty when unknown
    const std::string& getOrigin() const { return origin; }
    void setOrigin(const std::string& o) { origin = o; }
};
