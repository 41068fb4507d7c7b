#pragma once

// Reads the ground-truth waypoints of one layer of the building drawing: each
// text label is one waypoint, its content the integer id and the start of its
// base line (the text anchor) the position. Positions are in cm on the plan.

#include "Orvel/fs/File.h"
#include "Orvel/gfx/svg/SVGFile.h"
#include "Orvel/gfx/svg/SVGLoader.h"
#include "positioning/geo/Point2.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

class OldGroundTruth {
public:
    class SVGScaler {
    private:
        // centimetres per drawing unit
        double scalingFactor;

    public:
        explicit SVGScaler(const double scalingFactor) : scalingFactor(scalingFactor) {}

        void scale(const double x, const double y, float& _x, float& _y) const {
            _x = static_cast<float>(scalingFactor * x);
            _y = static_cast<float>(scalingFactor * y);
        }

        Point2 scale(const Orvel::Point& p) const {
            Point2 out;
            scale(p.x, p.y, out.x, out.y);
            return out;
        }
    };

private:
    SVGScaler scaler;
    std::unordered_map<int, Point2> points;
    // where the waypoints come from, for error messages
    std::string fileName;
    std::string layerName;

public:
    OldGroundTruth(const std::string& file, const std::string& layerName, const double scalingFactor)
        : scaler(scalingFactor), layerName(layerName) {
        const Orvel::File f(file);
        fileName = f.getAbsolutePath();
        Orvel::SVGFile svg;
        Orvel::SVGLoader::load(f, &svg);
        const Orvel::SVGLayer* layer = svg.getLayers()->getContainedLayerNamed(layerName);
        if (layer == nullptr) throw "svg has no layer named '" + layerName + "' in '" + fileName + "'";
        load(layer);
    }

    const std::unordered_map<int, Point2>& getWaypoints() const { return points; }

    // Empty labels are skipped; a later label with the same id replaces the
    // earlier one. The id is the number the label begins with ("7b" is 7).
    void load(const Orvel::SVGElement* el) {
        switch (el->getType()) {
        case COMPOSITE:
        case LAYER:
            for (const auto& child : static_cast<const Orvel::SVGComposite*>(el)->getChilds())
                load(child.get());
            break;
        case PATH:
            break;
        case TEXT: {
            const auto* text = static_cast<const Orvel::SVGText*>(el);
            if (text->getText().empty()) break;
            points.insert_or_assign(toId(text->getText()), scaler.scale(text->getPosition()));
            break;
        }
        default:
            throw "should not happen!";
        }
    }

private:
    int toId(const std::string& label) const {
        try {
            return std::stoi(label);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
        throw "waypoint label '" + label + "' on layer '" + layerName + "' in '" + fileName +
            "' does not begin with an integer id";
    }
};
