#pragma once

// The base of the element tree read from an SVG drawing. Stored coordinates
// are drawing units with the y axis pointing up (mirrored on reading). Every
// element remembers where it was read, for messages about it.

#include "Orvel/gfx/svg/SVGTransform.h"

#include <string>

// LINE is reported by no element; readers of the tree treat it as an error.
enum SVGElementType {
    COMPOSITE = 0,
    LAYER = 1,
    PATH = 2,
    LINE = 3,
    TEXT = 4,
};

namespace Orvel {

class SVGElement {
private:
    int line = 0;
    std::string id;

public:
    virtual ~SVGElement() = default;

    // Shifts the element by a translation in SVG coordinates (y down): x is
    // added to every x and subtracted from every y of the mirrored storage.
    void transform(const double x, const double y) { transform(SVGTransform::translation(x, y), 0); }

    // Maps every stored point; height is the drawing's, where y is mirrored.
    virtual void transform(const SVGTransform& t, const double height) {
        (void)t;
        (void)height;
    }

    virtual SVGElementType getType() const = 0;

    // The line of the drawing the element starts on (0: not read from a
    // file) and its "id" attribute (empty when it has none).
    int getLine() const { return line; }
    const std::string& getId() const { return id; }
    void setSource(const int line, const std::string& id) {
        this->line = line;
        this->id = id;
    }

    // "path 'p7' at line 12", or "the path at line 12" without an id.
    std::string describe(const std::string& kind) const;
};

} // namespace Orvel
