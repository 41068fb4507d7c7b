/*
 * Collects the waypoints of one layer by walking its element tree from the constructor on. A label
 * becomes an id, then is checked against the ids already read, then its scaled position is stored.
 * The first label that breaks a rule ends the reading with a throw, so no partly filled reader is
 * left.
 */
#include "app/truth/WaypointReader.h"

#include "Orvel/fs/File.h"
#include "Orvel/gfx/svg/SVGFile.h"
#include "Orvel/gfx/svg/SVGLoader.h"
#include "app/reader/NumberText.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

WaypointReader::WaypointReader(const std::string& file, const std::string& layerName,
                               const double scalingFactor)
    : scaler(scalingFactor), layerName(layerName) {
    const Orvel::File f(file);
    fileName = f.getAbsolutePath();
    Orvel::SVGFile svg;
    Orvel::SVGLoader::load(f, &svg);
    const Orvel::SVGLayer* layer = svg.getLayers()->getContainedLayerNamed(layerName);
    if (layer == nullptr) throw "svg has no layer named '" + layerName + "' in '" + fileName + "'";
    load(layer);
}

void WaypointReader::load(const Orvel::SVGElement* el) {
    switch (el->getType()) {
    case COMPOSITE:
    case LAYER:
        // Groups are searched to any depth, and their labels share one set of ids: the same id in
        // two groups is a duplicate.
        for (const auto& child : static_cast<const Orvel::SVGComposite*>(el)->getChilds()) load(child.get());
        break;
    // Drawn lines on the layer are passed over; a type without a case of its own ends the reading.
    case PATH:
        break;
    case TEXT: {
        const auto* text = static_cast<const Orvel::SVGText*>(el);
        if (text->getText().empty()) break;
        const int id = toId(*text);
        // On a repeated id emplace keeps the first entry, so the message can name both the earlier
        // text and this one.
        const auto [it, added] = sources.emplace(id, text->describe("text"));
        if (!added) {
            throw "waypoint id " + std::to_string(id) + " is used twice on layer '" + layerName + "' in '" +
                fileName + "': by " + it->second + " and by " + text->describe("text") +
                "; expected every waypoint once";
        }
        const Point2 pos = scaler.scale(text->getPosition());
        // Tested after scaling, because a coordinate that is finite in the drawing can overflow
        // once multiplied.
        if (!std::isfinite(pos.x) || !std::isfinite(pos.y)) {
            throw "waypoint " + std::to_string(id) + " of " + text->describe("text") + " on layer '" +
                layerName + "' in '" + fileName +
                "' lies beyond single precision once scaled to centimetres; expected coordinates of "
                "building size";
        }
        points.emplace(id, pos);
        break;
    }
    default:
        throw "should not happen!";
    }
}

int WaypointReader::toId(const Orvel::SVGText& text) const {
    const std::string& label = text.getText();
    const auto space = [](const char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t begin = 0, end = label.size();
    while (begin < end && space(label[begin])) ++begin;
    while (end > begin && space(label[end - 1])) --end;
    uint64_t id = 0;
    // For the label "  12 " begin is 2 and end is 4, which leaves "12". The bound is tested before
    // the cast: 2147483648 fits 64 bits but not a 32-bit int.
    if (NumberText::toUInt64(std::string_view(label).substr(begin, end - begin), id) &&
        id <= static_cast<uint64_t>(std::numeric_limits<int>::max())) {
        return static_cast<int>(id);
    }
    throw "waypoint label '" + label + "' of " + text.describe("text") + " on layer '" + layerName +
        "' in '" + fileName + "' is not a waypoint id: expected an unsigned whole number up to " +
        std::to_string(std::numeric_limits<int>::max());
}
