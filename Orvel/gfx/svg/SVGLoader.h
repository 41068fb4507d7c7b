#pragma once

// Reads the subset of SVG that the building drawings use into an SVGFile:
// every top-level group with children becomes a layer holding polylines
// ("path") and text labels ("text"). Coordinates stay in drawing units; the y
// axis is mirrored (y' = height - y) and "translate(" transforms of elements
// and layers are applied.
//
// Path data is read deliberately simply, and drawings rely on exactly this:
// the first command letter fixes relative ("m") or absolute ("M") mode for
// the whole path, every "x,y" token is one polyline vertex, every other token
// is skipped, so "z" adds no closing line and curve control points become
// vertices.
//
// Every failure throws a std::string naming the file and, where there is one,
// the line and element; only addChild throws a C string.

#include "Orvel/fs/File.h"
#include "Orvel/gfx/Color.h"
#include "Orvel/gfx/svg/SVGComposite.h"
#include "Orvel/gfx/svg/SVGFile.h"
#include "Orvel/gfx/svg/SVGLayer.h"
#include "Orvel/gfx/svg/SVGPath.h"
#include "Orvel/gfx/svg/SVGText.h"
#include "Orvel/string/String.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvel {

class SVGLoader {
public:
    SVGLoader() = delete;

    static void load(const File& f, SVGFile* svgFile) {
        const std::string& fileName = f.getAbsolutePath();
        if (!f.exists()) throw std::string("error while loading file '") + fileName + "'";

        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        if (doc.LoadFile(fileName.c_str()) != tinyxml2::XML_SUCCESS) {
            throw "error while loading file '" + fileName + "': not readable as XML: " + doc.ErrorStr();
        }

        const tinyxml2::XMLElement* root = doc.FirstChildElement("svg");
        if (root == nullptr)
            throw "error while loading file '" + fileName + "': it has no root element 'svg'";

        const std::string width = attribute(fileName, root, "width");
        assertFloat(width, "width is not given in px: '" + width + "'" + where(fileName, root));
        const std::string height = attribute(fileName, root, "height");
        assertFloat(height, "height is not given in px: '" + height + "'" + where(fileName, root));
        svgFile->setWidth(toFloat(fileName, root, "width", width));
        svgFile->setHeight(toFloat(fileName, root, "height", height));

        for (const tinyxml2::XMLElement* g = root->FirstChildElement("g"); g != nullptr;
             g = g->NextSiblingElement("g")) {
            std::unique_ptr<SVGLayer> layer = loadEntries(fileName, svgFile, g);
            if (layer != nullptr) svgFile->getLayers()->addChild(std::move(layer));
        }
    }

    // Sizes must be plain numbers of drawing units: digits and points only,
    // no sign, exponent or unit. Throws err at the first other character.
    static void assertFloat(const std::string& str, const std::string& err) {
        for (const char c : str) {
            if (!((c >= '0' && c <= '9') || c == '.')) throw err;
        }
    }

    // Null for a group without child elements: it never becomes a layer.
    // Nested groups are skipped with all they contain.
    static std::unique_ptr<SVGLayer> loadEntries(const std::string& fileName, const SVGFile* svgFile,
                                                 const tinyxml2::XMLElement* g) {
        auto layer = std::make_unique<SVGLayer>(attribute(fileName, g, "inkscape:label"));
        if (g->FirstChildElement() == nullptr) return nullptr;

        for (const tinyxml2::XMLElement* el = g->FirstChildElement(); el != nullptr;
             el = el->NextSiblingElement()) {
            const std::string name = el->Name();
            if (name == "path") {
                addPathToLayer(fileName, svgFile, layer.get(), el);
            } else if (name == "text") {
                addTextToLayer(fileName, svgFile, layer.get(), el);
            }
        }

        applyTransform(fileName, g, layer.get());
        return layer;
    }

    static void addPathToLayer(const std::string& fileName, const SVGFile* svgFile, SVGLayer* layer,
                               const tinyxml2::XMLElement* el) {
        auto owned = std::make_unique<SVGPath>();
        SVGPath* path = owned.get();
        layer->addChild(std::move(owned));

        std::vector<std::string> entries;
        String::split(attribute(fileName, el, "style"), entries, ';');
        for (const std::string& entry : entries) {
            const size_t colon = entry.find(':');
            if (colon == std::string::npos) continue;
            if (entry.substr(0, colon) != "stroke") continue;
            Color color;
            try {
                color.setFromHex(entry.substr(colon + 1));
            } catch (const Exception& e) {
                throw "stroke " + e.msg + where(fileName, el);
            }
            path->setLineColor(color);
        }

        std::vector<std::string> tokens;
        String::split(attribute(fileName, el, "d"), tokens, ' ');
        // Data that begins with a space has no mode letter: no vertex ever moves.
        const char mode = tokens.front().empty() ? '\0' : tokens.front()[0];

        const double height = svgFile->getHeight();
        Point cur(0, height);
        Point prev = cur;
        int counter = 0;
        for (const std::string& token : tokens) {
            const size_t comma = token.find(',');
            if (comma == std::string::npos) continue;
            const double x = std::atof(token.substr(0, comma).c_str());
            const double y = std::atof(token.substr(comma + 1).c_str());
            if (mode == 'm') {
                cur.set(cur.x + x, cur.y - y);
            } else if (mode == 'M') {
                cur.set(x, height - y);
            }
            if (counter != 0) {
                path->addLine(Line(prev, cur));
            } else {
                counter = 1;
            }
            prev = cur;
        }

        applyTransform(fileName, el, path);
    }

    // The label is the text of the first "tspan"; a text without one, an
    // empty tspan, or a tspan whose first child is not text has an empty label.
    static void addTextToLayer(const std::string& fileName, const SVGFile* svgFile, SVGLayer* layer,
                               const tinyxml2::XMLElement* el) {
        auto owned = std::make_unique<SVGText>();
        SVGText* text = owned.get();
        layer->addChild(std::move(owned));

        const double x = toFloat(fileName, el, "x", attribute(fileName, el, "x"));
        const double y = toFloat(fileName, el, "y", attribute(fileName, el, "y"));
        text->setPosition(Point(x, svgFile->getHeight() - y));

        const tinyxml2::XMLElement* tspan = el->FirstChildElement("tspan");
        if (tspan != nullptr && tspan->FirstChild() != nullptr) {
            const tinyxml2::XMLText* content = tspan->FirstChild()->ToText();
            if (content != nullptr) text->setText(content->Value());
        }

        applyTransform(fileName, el, text);
    }

    // Only translations are supported. Without a comma x is the number after
    // "(" and y is 0; numbers that do not parse read as 0.
    static void applyTransform(const std::string& fileName, const tinyxml2::XMLElement* node,
                               SVGElement* dst) {
        const char* attr = node->Attribute("transform");
        if (attr == nullptr) return;
        const std::string value = attr;
        if (!String::startsWith(value, "translate(")) {
            throw "unsupported transform type: " + value + where(fileName, node);
        }

        const size_t open = value.find('(');
        const size_t comma = value.find(',', open);
        double x = 0;
        double y = 0;
        if (comma == std::string::npos) {
            x = std::atof(value.substr(open + 1).c_str());
        } else {
            const size_t close = value.find(')', comma);
            x = std::atof(value.substr(open + 1, comma - open - 1).c_str());
            y = std::atof(
                value.substr(comma + 1, close == std::string::npos ? close : close - comma - 1).c_str());
        }
        dst->transform(x, y);
    }

private:
    static std::string where(const std::string& fileName, const tinyxml2::XMLElement* el) {
        return " in '" + fileName + "', line " + std::to_string(el->GetLineNum()) + ", element '" +
               el->Name() + "'";
    }

    static std::string attribute(const std::string& fileName, const tinyxml2::XMLElement* el,
                                 const char* name) {
        const char* value = el->Attribute(name);
        if (value == nullptr) throw std::string("attribute '") + name + "' is missing" + where(fileName, el);
        return value;
    }

    static float toFloat(const std::string& fileName, const tinyxml2::XMLElement* el, const char* name,
                         const std::string& text) {
        try {
            return std::stof(text);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
        throw std::string("attribute '") + name + "' is '" + text + "' but a number was expected" +
            where(fileName, el);
    }
};

} // namespace Orvel
