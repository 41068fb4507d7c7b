#pragma once

// Builds storeys and stairs from the layers of an SVG drawing, in centimetres.
// Every path segment of a floor layer is a wall, whatever its style. A path on
// a staircase layer is a polyline whose first segment is the edge where the
// flights begin and whose every later segment is one flight: its direction
// and length are the flight's plan displacement to the other level.

#include "Orvel/fs/File.h"
#include "Orvel/gfx/svg/SVGFile.h"
#include "Orvel/gfx/svg/SVGLoader.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/Stairs.h"
#include "positioning/geo/Line2.h"

#include <string>

class FloorplanFactorySVG {
public:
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
    }

    // Every floor has the extent of the whole drawing, whatever it contains.
    Floor getFloor(std::string layerName) const {
        Floor floor(width, depth);
        loadFloor(layer(layerName), floor);
        return floor;
    }

    Stairs getStairs(const std::string& layerName) const {
        Stairs stairs;
        loadStairs(layer(layerName), stairs);
        return stairs;
    }

    void loadFloor(const Orvel::SVGElement* el, Floor& floor) const {
        switch (el->getType()) {
        case COMPOSITE:
        case LAYER:
            for (const auto& child : static_cast<const Orvel::SVGComposite*>(el)->getChilds()) {
                loadFloor(child.get(), floor);
            }
            break;
        case PATH:
            for (const Orvel::Line& l : static_cast<const Orvel::SVGPath*>(el)->getLines()) {
                floor.addObstacle(scaler.scale(l));
            }
            break;
        case TEXT:
            break;
        default:
            throw "should not happen!";
        }
    }

    void loadStairs(const Orvel::SVGElement* el, Stairs& stairs) const {
        switch (el->getType()) {
        case COMPOSITE:
        case LAYER:
            for (const auto& child : static_cast<const Orvel::SVGComposite*>(el)->getChilds()) {
                loadStairs(child.get(), stairs);
            }
            break;
        case PATH: {
            const auto& lines = static_cast<const Orvel::SVGPath*>(el)->getLines();
            for (size_t i = 1; i < lines.size(); ++i) {
                const Line2 flight = scaler.scale(lines[i]);
                stairs.push_back(Stair(scaler.scale(lines[0]), flight.p2 - flight.p1));
            }
            break;
        }
        case TEXT:
            break;
        default:
            throw "should not happen!";
        }
    }

private:
    const Orvel::SVGLayer* layer(const std::string& layerName) const {
        const Orvel::SVGLayer* l = svg.getLayers()->getContainedLayerNamed(layerName);
        if (l == nullptr) throw Exception("SVG has no layer named '" + layerName + "' in '" + fileName + "'");
        return l;
    }
};
