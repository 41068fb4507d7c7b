#pragma once

// The transforms that a plan keeps axis-parallel: translate, scale and a
// matrix without rotation or shear, each x' = sx·x + tx, y' = sy·y + ty in
// drawing units (y down). Rotations and shears are refused: the walls of a
// storey and its waypoints are read in the drawing's own axes, and a turned
// group would need a turned raster.

#include "Orvel/geo/Point.h"
#include "Orvel/gfx/svg/SVGSyntax.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Orvel {

struct SVGTransform {
    double sx = 1;
    double sy = 1;
    double tx = 0;
    double ty = 0;

    static SVGTransform translation(const double x, const double y) { return {1, 1, x, y}; }

    // Maps a stored point, whose y is mirrored at the drawing's height. A
    // pure translation moves the mirrored point directly, as the loader
    // always has, so translated drawings keep their walls to the last bit.
    Point apply(const Point& p, const double height) const {
        if (sx == 1 && sy == 1) return Point(p.x + tx, p.y - ty);
        return Point(sx * p.x + tx, height - (sy * (height - p.y) + ty));
    }
};

class SVGTransformList {
public:
    SVGTransformList() = delete;

    // The transforms of a "transform" attribute in the order written; the
    // last one applies to the element's points first. Throws SVGSyntaxError.
    static std::vector<SVGTransform> parse(std::string_view value);

private:
    static SVGTransform one(SVGScanner& s, std::string_view value);

    static SVGTransform scaled(std::size_t at, double sx, double sy, double tx, double ty);
};

} // namespace Orvel
