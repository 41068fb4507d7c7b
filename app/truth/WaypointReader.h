#pragma once

// Reads the ground-truth waypoints of one layer of the building drawing: each
// text label is one waypoint, its content the unsigned id and the start of its
// base line (the text anchor) the position. Positions are in cm on the plan.

#include "positioning/floorplan/FloorplanFactorySVG.h"
#include "positioning/geo/Point2.h"

#include <string>
#include <unordered_map>

namespace Orvel {
class SVGElement;
class SVGText;
} // namespace Orvel

class WaypointReader {
public:
    // Drawing units to centimetres, as the drawing's floors are scaled.
    using SVGScaler = FloorplanFactorySVG::SVGScaler;

private:
    SVGScaler scaler;
    std::unordered_map<int, Point2> points;
    // the text each id was read from, for messages
    std::unordered_map<int, std::string> sources;
    // where the waypoints come from, for error messages
    std::string fileName;
    std::string layerName;

public:
    WaypointReader(const std::string& file, const std::string& layerName, const double scalingFactor);

    const std::unordered_map<int, Point2>& getWaypoints() const { return points; }

    // Empty labels are skipped. Every other label is one id: an unsigned
    // whole number, white space around it allowed ("7b" and "-3" are
    // refused), used once on the layer.
    void load(const Orvel::SVGElement* el);

private:
    int toId(const Orvel::SVGText& text) const;
};
