/*
 * Holds one label as a point and a string; a transform overwrites the point in place and leaves
 * the string as it is.
 */
#pragma once

// A text label read from a "text" element: its anchor and its content.

#include "Orvel/geo/Point.h"
#include "Orvel/gfx/svg/SVGElement.h"

#include <string>

namespace Orvel {

class SVGText : public SVGElement {
private:
    Point pos;
    std::string text;

public:
    SVGText() = default;
    SVGText(const Point& pos, const std::string& text) : pos(pos), text(text) {}
    ~SVGText() override = default;

    using SVGElement::transform;
    // The stored y is mirrored at height: scaling by 2 at height 100 takes (10, 70) to (20, 40),
    // since 100 - 2 * 30 = 40.
    void transform(const SVGTransform& t, const double height) override { pos = t.apply(pos, height); }

    SVGElementType getType() const override { return TEXT; }

    const Point& getPosition() const { return pos; }
    const std::string& getText() const { return text; }

    void setPosition(const Point& p) { pos = p; }
    void setText(const std::string& t) { text = t; }
};

} // namespace Orvel
