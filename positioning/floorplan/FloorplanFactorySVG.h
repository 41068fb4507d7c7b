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

#include "Orvel/fs/File.h"
#include "Orvel/gfx/svg/SVGFile.h"
#include "Orvel/gfx/svg/SVGLoader.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/Stairs.h"
#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"

#include <cmath>
#include <cstdio>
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
    FloorplanFactorySVG(const std::string& file, const float scaling) : scaler(scaling) {
        const Orvel::File f(file);
        fileName = f.getAbsolutePath();
        Orvel::SVGLoader::load(f, &svg);
        scaler.scale(svg.getWidth(), svg.getHeight(), width, depth);
        if (!std::isfinite(width) || !std::isfinite(depth)) {
            throw Exception("the drawing '" + fileName + "' is " + number(svg.getWidth()) + " x " +
                            number(svg.getHeight()) +
                            " units, beyond single precision once scaled to centimetres; expected the size "
                            "of a building");
        }
    }

    // Whether the drawing has a top-level layer of that name.
    bool hasLayer(const std::string& layerName) const {
        return svg.getLayers()->getContainedLayerNamed(layerName) != nullptr;
    }

    // The extent of the drawing, which every floor has.
    float getWidth_cm() const { return width; }
    float getDepth_cm() const { return depth; }

    // Every floor has the extent of the whole drawing, whatever it contains.
    Floor getFloor(std::string layerName) const {
        Floor floor(width, depth);
        floor.setOrigin(layerOrigin(layerName));
        loadFloor(layer(layerName), floor);
        return floor;
    }

    Stairs getStairs(const std::string& layerName) const {
        Stairs stairs;
        loadStairs(layer(layerName), stairs, layerOrigin(layerName));
        return stairs;
    }

    void loadFloor(const Orvel::SVGElement* el, Floor& floor) const {
        forEachPath(el, [&](const Orvel::SVGPath& path) {
            const auto& lines = path.getLines();
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string origin = segmentOrigin(path, i);
                floor.addObstacle(scaled(lines[i], origin, floor.getOrigin()), origin);
            }
        });
    }

    // origin names the layer (and file) the flights are drawn on. A start
    // edge or a flight of no length is refused: the flight would climb
    // straight up, or start nowhere.
    void loadStairs(const Orvel::SVGElement* el, Stairs& stairs, const std::string& origin = "") const {
        forEachPath(el, [&](const Orvel::SVGPath& path) {
            const auto& lines = path.getLines();
            for (size_t i = 1; i < lines.size(); ++i) {
                const std::string flightOrigin =
                    "the flight drawn as " + segmentOrigin(path, i) + (origin.empty() ? "" : " on " + origin);
                const Line2 flight = scaled(lines[i], segmentOrigin(path, i), origin);
                const Line2 start = scaled(lines[0], segmentOrigin(path, 0), origin);
                if (start.p1 == start.p2) {
                    throw Exception(segmentOrigin(path, 0) + (origin.empty() ? "" : " on " + origin) +
                                    ", the edge where its flights begin, has no length (from " +
                                    point(lines[0].p1) + " to " + point(lines[0].p2) +
                                    " units); expected the edge across the foot of the stairs");
                }
                if (flight.p1 == flight.p2) {
                    throw Exception(flightOrigin + " has no length (from " + point(lines[i].p1) + " to " +
                                    point(lines[i].p2) +
                                    " units); expected the plan displacement of the flight to the other "
                                    "level");
                }
                stairs.push_back(Stair(start, flight.p2 - flight.p1, flightOrigin));
            }
        });
    }

    // The paths of a layer that add nothing to the building, each with why:
    // one without segments (empty path data), and on a staircase layer
    // (`stairs`) one with only the start edge and no flight.
    std::vector<std::string> unusedPaths(const std::string& layerName, const bool stairs) const {
        std::vector<std::string> notes;
        forEachPath(layer(layerName), [&](const Orvel::SVGPath& path) {
            const std::string at = path.describe("path") + " on " + layerOrigin(layerName);
            if (path.getLines().empty()) {
                notes.push_back(at + " draws no segment, so it adds no " + (stairs ? "flight" : "wall"));
            } else if (stairs && path.getLines().size() == 1) {
                notes.push_back(at +
                                " has only the edge where flights begin and no flight after it, so it adds "
                                "no stairs");
            }
        });
        return notes;
    }

private:
    // Calls f with every path in the element tree of el; texts are skipped.
    template <typename F>
    static void forEachPath(const Orvel::SVGElement* el, F&& f) {
        switch (el->getType()) {
        case COMPOSITE:
        case LAYER:
            for (const auto& child : static_cast<const Orvel::SVGComposite*>(el)->getChilds()) {
                forEachPath(child.get(), f);
            }
            break;
        case PATH:
            f(*static_cast<const Orvel::SVGPath*>(el));
            break;
        case TEXT:
            break;
        default:
            throw "should not happen!";
        }
    }

    const Orvel::SVGLayer* layer(const std::string& layerName) const {
        const Orvel::SVGLayer* l = svg.getLayers()->getContainedLayerNamed(layerName);
        if (l != nullptr) return l;
        std::string msg = "SVG has no layer named '" + layerName + "' in '" + fileName + "'";
        if (const Orvel::SVGLayer* holder = svg.getLayers()->getLayerHolding(layerName)) {
            msg += "; a group of that label is nested inside " + holder->describe("layer") + " ('" +
                   holder->getName() + "'), but the building's layers must be top-level groups";
        }
        throw Exception(msg);
    }

    std::string layerOrigin(const std::string& layerName) const {
        return "layer '" + layerName + "' of '" + fileName + "'";
    }

    static std::string segmentOrigin(const Orvel::SVGElement& path, const size_t i) {
        return "segment " + std::to_string(i + 1) + " of " + path.describe("path");
    }

    // A coordinate beyond single precision would make a wall that blocks everything.
    Line2 scaled(const Orvel::Line& l, const std::string& origin, const std::string& layerOrigin) const {
        const Line2 out = scaler.scale(l);
        if (std::isfinite(out.p1.x) && std::isfinite(out.p1.y) && std::isfinite(out.p2.x) &&
            std::isfinite(out.p2.y)) {
            return out;
        }
        throw Exception(origin + (layerOrigin.empty() ? "" : " on " + layerOrigin) +
                        " lies beyond single precision once scaled to centimetres (from " + number(l.p1.x) +
                        "," + number(l.p1.y) + " to " + number(l.p2.x) + "," + number(l.p2.y) +
                        " units); expected coordinates of building size");
    }

    static std::string point(const Orvel::Point& p) { return number(p.x) + "," + number(p.y); }

    static std::string number(const double v) {
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%g", v);
        return buf;
    }
};
