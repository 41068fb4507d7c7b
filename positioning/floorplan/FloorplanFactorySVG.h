#pragma once

// Builds storeys and stairs from the layers of an SVG drawing, in centimetres.
// Every path segment of a floor layer is a wall, whatever its style. A path on
// a staircase layer is a polyline whose first segment is the edge where the
// flights begin and whose every later segment is one flight: its direction
// and length are the flight's plan displacement to the other level.
// A start edge or flight of no length is refused; unusedPaths names the
// paths that add nothing, for a note. Storeys, walls and flights carry their
// origin in the drawing (element id, line, layer, file) for the messages of
// whoever builds the grid from them.

#include "Orvel/geo/Line.h"
#include "Orvel/geo/Point.h"
#include "Orvel/gfx/svg/SVGFile.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/Stairs.h"
#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"

#include <string>
#include <vector>

class FloorplanFactorySVG {
public:
    // From drawing units to centimetres on the plan; the drawing's waypoints
    // (WaypointReader) are scaled by it as well.
    class SVGScaler {
    private:
        // centimetres per drawing unit
        const double scalingFactor;

    public:
        explicit SVGScaler(const double scalingFactor) : scalingFactor(scalingFactor) {}

        void scale(const double x, const double y, float& _x, float& _y) const {
            _x = static_cast<float>(scalingFactor * x);
            _y = static_cast<float>(scalingFactor * y);
        }

        Line2 scale(const Orvel::Line& l) const {
            Line2 out;
            scale(l.p1.x, l.p1.y, out.p1.x, out.p1.y);
            scale(l.p2.x, l.p2.y, out.p2.x, out.p2.y);
            return out;
        }

        Point2 scale(const Orvel::Point& p) const {
            Point2 out;
            scale(p.x, p.y, out.x, out.y);
            return out;
        }
    };

private:
    Orvel::SVGFile svg;
    SVGScaler scaler;
    float width;
    float depth;
    std::string fileName;

public:
    // A relative file name is taken against the working directory.
    FloorplanFactorySVG(const std::string& file, float scaling);

    // Whether the drawing has a top-level layer of that name.
    bool hasLayer(const std::string& layerName) const;

    // The extent of the drawing, which every floor has.
    float getWidth_cm() const { return width; }
    float getDepth_cm() const { return depth; }

    // Every floor has the extent of the whole drawing, whatever it contains.
    Floor getFloor(std::string layerName) const;

    Stairs getStairs(const std::string& layerName) const;

    void loadFloor(const Orvel::SVGElement* el, Floor& floor) const;

    // origin names the layer (and file) the flights are drawn on. A start
    // edge or a flight of no length is refused: the flight would climb
    // straight up, or start nowhere.
    void loadStairs(const Orvel::SVGElement* el, Stairs& stairs, const std::string& origin = "") const;

    // The paths of a layer that add nothing to the building, each with why:
    // one without segments (empty path data), and on a staircase layer
    // (`stairs`) one with only the start edge and no flight.
    std::vector<std::string> unusedPaths(const std::string& layerName, bool stairs) const;

private:
    const Orvel::SVGLayer* layer(const std::string& layerName) const;

    std::string layerOrigin(const std::string& layerName) const;

    // A coordinate beyond single precision would make a wall that blocks everything.
    Line2 scaled(const Orvel::Line& l, const std::string& origin, const std::string& layerOrigin) const;
};
