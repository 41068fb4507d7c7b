/*
 * Holds segments in the order addLine receives them, for transform to remap in place.
 */
#pragma once

// A polyline read from a "path" element.

#include "Orvel/geo/Line.h"
#include "Orvel/gfx/svg/SVGElement.h"

#include <vector>

namespace Orvel {

class SVGPath : public SVGElement {
private:
    std::vector<Line> lines;

public:
    ~SVGPath() override = default;

    using SVGElement::transform;
    // The using declaration above keeps the two-number overload visible, which this override would
    // otherwise hide.
    void transform(const SVGTransform& t, double height) override;

    SVGElementType getType() const override { return PATH; }

    const std::vector<Line>& getLines() const { return lines; }

    void addLine(const Line& l) { lines.push_back(l); }
};

} // namespace Orvel
