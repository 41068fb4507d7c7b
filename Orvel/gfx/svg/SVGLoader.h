#pragma once

// Reads the subset of SVG that the building drawings use into an SVGFile:
// every top-level group with children becomes a layer holding polylines
// ("path"), text labels ("text") and the groups nested in it, which keep
// their own children. Coordinates stay in drawing units; the y axis is
// mirrored (y' = height - y) and the transforms of elements, groups and
// layers are applied, innermost first.
//
// Path data is read by SVGPathData (straight segments only), transforms by
// SVGTransformList (no rotation or shear), numbers by the SVG number form.
// What the reader does not understand is refused, never skipped: curves,
// rotations, shapes other than paths (rect, line, ...) inside a layer, a
// layer label used twice, numbers such as "12abc", "nan" or "inf",
// coordinates that leave double precision, and a style that would move what
// it styles (a CSS transform, a path's d). The style is not read otherwise:
// walls have no colour.
//
// Every failure throws a std::string naming the file and, where there is one,
// the line and element; only addChild throws a C string.

#include "Orvel/fs/File.h"
#include "Orvel/gfx/svg/SVGComposite.h"
#include "Orvel/gfx/svg/SVGFile.h"
#include "Orvel/gfx/svg/SVGLayer.h"
#include "Orvel/gfx/svg/SVGPath.h"
#include "Orvel/gfx/svg/SVGText.h"

#include <memory>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace Orvel {

class SVGLoader {
public:
    SVGLoader() = delete;

    static void load(const File& f, SVGFile* svgFile);

    // Sizes must be plain numbers of drawing units: digits and points only,
    // no sign, exponent or unit. Throws err at the first other character.
    static void assertFloat(const std::string& str, const std::string& err);

    // Null for a group without child elements: it never becomes a layer.
    static std::unique_ptr<SVGLayer> loadEntries(const std::string& fileName, const SVGFile* svgFile,
                                                 const tinyxml2::XMLElement* g);

    static void addPathToLayer(const std::string& fileName, const SVGFile* svgFile, SVGComposite* layer,
                               const tinyxml2::XMLElement* el);

    // The label is the text of the first "tspan"; a text without one, an
    // empty tspan, or a tspan whose first child is not text has an empty label.
    static void addTextToLayer(const std::string& fileName, const SVGFile* svgFile, SVGComposite* layer,
                               const tinyxml2::XMLElement* el);

    // Applies the element's "transform" list, last item first, to what dst
    // holds; height is the drawing's.
    static void applyTransform(const std::string& fileName, const tinyxml2::XMLElement* node, SVGElement* dst,
                               double height);
};

} // namespace Orvel
