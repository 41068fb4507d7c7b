/*
 * Turns the layers of one SVG drawing into walls and flights of stairs in centimetres. The
 * constructor loads the drawing and fixes its extent; the later calls only read that state, so
 * they can come in any order and be repeated. Each of them finds its layer by name, walks the
 * paths nested in it and scales them segment by segment. A text saying where a segment was drawn
 * travels with it into the result or into the message of the Exception that refuses it.
 */
#include "positioning/floorplan/FloorplanFactorySVG.h"

#include "Orvel/fs/File.h"
#include "Orvel/gfx/svg/SVGLoader.h"
#include "positioning/Exception.h"

#include <cmath>
#include <cstdio>

namespace {

// Calls f with every path in the element tree of el; texts are skipped.
template <typename F>
void forEachPath(const Orvel::SVGElement* el, F&& f) {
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

// i counts from 0 but the text from 1, so the first segment of a path, i = 0, reads "segment 1 of
// ...".
std::string segmentOrigin(const Orvel::SVGElement& path, const size_t i) {
    return "segment " + std::to_string(i + 1) + " of " + path.describe("path");
}

// %g keeps six significant digits, so 1234567 reads 1.23457e+06 and even the longest result fits
// the buffer.
std::string number(const double v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

std::string point(const Orvel::Point& p) {
    return number(p.x) + "," + number(p.y);
}

} // namespace

FloorplanFactorySVG::FloorplanFactorySVG(const std::string& file, const float scaling) : scaler(scaling) {
    const Orvel::File f(file);
    fileName = f.getAbsolutePath();
    Orvel::SVGLoader::load(f, &svg);
    scaler.scale(svg.getWidth(), svg.getHeight(), width, depth);
    // Checked once here, so that getFloor can hand the extent to every floor without testing it
    // again.
    if (!std::isfinite(width) || !std::isfinite(depth)) {
        throw Exception("the drawing '" + fileName + "' is " + number(svg.getWidth()) + " x " +
                        number(svg.getHeight()) +
                        " units, beyond single precision once scaled to centimetres; expected the size "
                        "of a building");
    }
}

bool FloorplanFactorySVG::hasLayer(const std::string& layerName) const {
    return svg.getLayers()->getContainedLayerNamed(layerName) != nullptr;
}

Floor FloorplanFactorySVG::getFloor(std::string layerName) const {
    Floor floor(width, depth);
    // Must come before loadFloor, which reads the floor's origin back to name the layer when a
    // wall is refused.
    floor.setOrigin(layerOrigin(layerName));
    loadFloor(layer(layerName), floor);
    return floor;
}

Stairs FloorplanFactorySVG::getStairs(const std::string& layerName) const {
    Stairs stairs;
    loadStairs(layer(layerName), stairs, layerOrigin(layerName));
    return stairs;
}

// Adds to whatever walls the floor already has. A wall's own origin leaves out the layer, which
// the floor's origin holds for all of them. Unlike a flight, a wall of no length is accepted.
void FloorplanFactorySVG::loadFloor(const Orvel::SVGElement* el, Floor& floor) const {
    forEachPath(el, [&](const Orvel::SVGPath& path) {
        const auto& lines = path.getLines();
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string origin = segmentOrigin(path, i);
            floor.addObstacle(scaled(lines[i], origin, floor.getOrigin()), origin);
        }
    });
}

void FloorplanFactorySVG::loadStairs(const Orvel::SVGElement* el, Stairs& stairs,
                                     const std::string& origin) const {
    // All flights of a path share its segment 0 as start, so a path of three segments gives two
    // flights from the same edge. A path of one segment or none never enters the loop and passes
    // silently, even if its lone edge has no length; unusedPaths reports such paths.
    forEachPath(el, [&](const Orvel::SVGPath& path) {
        const auto& lines = path.getLines();
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string flightOrigin =
                "the flight drawn as " + segmentOrigin(path, i) + (origin.empty() ? "" : " on " + origin);
            const Line2 flight = scaled(lines[i], segmentOrigin(path, i), origin);
            const Line2 start = scaled(lines[0], segmentOrigin(path, 0), origin);
            // Compared after scaling, whereas the message gives the ends in drawing units, as they
            // can be found in the drawing.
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
            // Only the displacement is kept, not where the flight was drawn, and the drawing
            // direction counts: from (100, 200) to (100, 500) cm gives (0, 300), the reverse gives
            // (0, -300).
            stairs.push_back(Stair(start, flight.p2 - flight.p1, flightOrigin));
        }
    });
}

std::vector<std::string> FloorplanFactorySVG::unusedPaths(const std::string& layerName,
                                                          const bool stairs) const {
    std::vector<std::string> notes;
    forEachPath(layer(layerName), [&](const Orvel::SVGPath& path) {
        const std::string at = path.describe("path") + " on " + layerOrigin(layerName);
        if (path.getLines().empty()) {
            notes.push_back(at + " draws no segment, so it adds no " + (stairs ? "flight" : "wall"));
        } else if (stairs && path.getLines().size() == 1) {
            notes.push_back(at + " has only the edge where flights begin and no flight after it, so it adds "
                                 "no stairs");
        }
    });
    return notes;
}

// Never returns null, so callers use the result unchecked. The second search, for a nested group,
// only improves the message; such a group is still refused.
const Orvel::SVGLayer* FloorplanFactorySVG::layer(const std::string& layerName) const {
    const Orvel::SVGLayer* l = svg.getLayers()->getContainedLayerNamed(layerName);
    if (l != nullptr) return l;
    std::string msg = "SVG has no layer named '" + layerName + "' in '" + fileName + "'";
    if (const Orvel::SVGLayer* holder = svg.getLayers()->getLayerHolding(layerName)) {
        msg += "; a group of that label is nested inside " + holder->describe("layer") + " ('" +
               holder->getName() + "'), but the building's layers must be top-level groups";
    }
    throw Exception(msg);
}

std::string FloorplanFactorySVG::layerOrigin(const std::string& layerName) const {
    return "layer '" + layerName + "' of '" + fileName + "'";
}

Line2 FloorplanFactorySVG::scaled(const Orvel::Line& l, const std::string& origin,
                                  const std::string& layerOrigin) const {
    const Line2 out = scaler.scale(l);
    if (std::isfinite(out.p1.x) && std::isfinite(out.p1.y) && std::isfinite(out.p2.x) &&
        std::isfinite(out.p2.y)) {
        // Finite in all four coordinates. At 10 cm per unit, a coordinate of 1e38 units becomes
        // 1e39, above the largest float of about 3.4e38, and is refused below.
        return out;
    }
    throw Exception(origin + (layerOrigin.empty() ? "" : " on " + layerOrigin) +
                    " lies beyond single precision once scaled to centimetres (from " + number(l.p1.x) + "," +
                    number(l.p1.y) + " to " + number(l.p2.x) + "," + number(l.p2.y) +
                    " units); expected coordinates of building size");
}
