#pragma once

// The base of the element tree read from an SVG drawing. Stored coordinates
// are drawing units with the y axis pointing up (mirrored on reading).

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
public:
    virtual ~SVGElement() = default;

    // Shifts the element by a translation in SVG coordinates (y down): x is
    // added to every x and subtracted from every y of the mirrored storage.
    virtual void transform(const double x, const double y) {
        (void)x;
        (void)y;
    }

    virtual SVGElementType getType() const = 0;
};

} // namespace Orvel
