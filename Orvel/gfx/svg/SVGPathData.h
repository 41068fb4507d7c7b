#pragma once

// The straight-segment part of SVG path data, as a current Inkscape writes
// it: moveto, lineto, horizontal and vertical lineto and closepath, each
// absolute (M, L, H, V, Z) or relative (m, l, h, v, z), with the argument
// repetition of the SVG grammar (pairs after a moveto are linetos) and any
// legal separator (white space including newlines, commas, or none at all
// where a sign or a second point ends a number: "M10-20", "1.5.5").
//
// Curves and arcs are refused rather than guessed: walls and flights are
// straight, and a curve read as its control points would be a wall where
// none is drawn. Whatever else does not follow the grammar is refused too.
//
// Points come out in drawing units with the y axis mirrored at the drawing's
// height (y' = height - y), as the whole element tree stores them. Relative
// steps are applied to the mirrored point (x + dx, y' - dy), the arithmetic
// the loader has always used, so stored drawings give the same walls to the
// last bit.

#include "Orvel/geo/Line.h"
#include "Orvel/geo/Point.h"
#include "Orvel/gfx/svg/SVGSyntax.h"

#include <string_view>
#include <vector>

namespace Orvel {

class SVGPathData {
public:
    SVGPathData() = delete;

    // Every segment in drawing order; an empty or blank value has none.
    // Throws SVGSyntaxError at the first thing it cannot read.
    static std::vector<Line> lines(std::string_view d, double height);

private:
    static Point pair(SVGScanner& s, const Point& cur, bool rel, double height);

    // Skips the separator after an argument; true when another argument of
    // the same command follows. A comma must stand between two numbers.
    static bool moreArguments(SVGScanner& s);

    static void lineTo(std::vector<Line>& out, Point& cur, const Point& to);
};

} // namespace Orvel
