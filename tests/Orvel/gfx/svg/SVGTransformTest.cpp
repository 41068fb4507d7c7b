/*
 * Checks the reader of SVG transform lists by what the parsed transforms do to a point, and by the
 * errors it raises for lists it refuses. Transforms work on points whose y is already mirrored at
 * the drawing's height, so a helper mirrors the point on the way in and back on the way out, which
 * lets the tables stay in SVG coordinates. One test bypasses that helper to compare a translation
 * bit for bit.
 */
#include "Orvel/gfx/svg/SVGTransform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvel;

namespace {

// Where the list puts the SVG point (x, y) of a drawing of height 100,
// in SVG coordinates again.
Point mapped(const std::string& list, const double x, const double y) {
    const std::vector<SVGTransform> t = SVGTransformList::parse(list);
    Point p(x, 100 - y);
    // Walks the list from the back, because the rightmost transform acts first: under
    // "translate(10,0) scale(2)" x = 2 becomes 4 and then 14. An empty list leaves the point as it
    // is.
    for (auto it = t.rbegin(); it != t.rend(); ++it) p = it->apply(p, 100);
    return Point(p.x, 100 - p.y);
}

// Gives the error as a value; a list that parses without one yields position npos, which no case
// expects.
SVGSyntaxError errorOf(const std::string& list) {
    try {
        SVGTransformList::parse(list);
    } catch (const SVGSyntaxError& e) {
        return e;
    }
    return {std::string::npos, "<nothing thrown>"};
}

} // namespace

// The matrix form is read as a b c d e f, so "matrix(2,0,0,3,10,20)" gives x = 2 * 2 + 10 = 14 and
// y = 3 * 3 + 20 = 29. A rotation by 0 or 360 degrees and a shear by 0 change nothing and are
// accepted, though other angles are refused.
TEST(SVGTransformList, AxisParallelTransformsMapPoints) {
    struct Case {
        std::string list;
        double x, y;
    };
    // the point (2, 3) under each list
    const std::vector<Case> cases = {
        {"", 2, 3},
        {"translate(10,20)", 12, 23},
        {"translate(10 20)", 12, 23},
        {"translate(10)", 12, 3},
        {"translate( 10 , -20 )", 12, -17},
        {"translate(10-20)", 12, -17},
        {"translate(1e1,.5)", 12, 3.5},
        {"scale(2)", 4, 6},
        {"scale(2,-1)", 4, -3},
        {"scale(0.5 4)", 1, 12},
        {"matrix(2,0,0,3,10,20)", 14, 29},
        {"matrix(1 0 0 1 5 5)", 7, 8},
        {"rotate(0)", 2, 3},
        {"rotate(360 50 50)", 2, 3},
        {"skewX(0)", 2, 3},
        // the last one applies first
        {"translate(10,0) scale(2)", 14, 6},
        {"scale(2) translate(10,0)", 24, 6},
        {"translate(1,1),scale(3)", 7, 10},
        {"translate(1,1)scale(3)", 7, 10},
        {"\n translate(1,1)\n", 3, 4},
    };
    for (const Case& c : cases) {
        const Point p = mapped(c.list, 2, 3);
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.list;
        EXPECT_DOUBLE_EQ(p.y, c.y) << c.list;
    }
}

TEST(SVGTransformList, ATranslationMovesTheMirroredPointExactly) {
    // The loader has always added x and subtracted y on the mirrored point;
    // mapping y back and forth would differ in the last bits.
    const double height = 1920;
    const double y = height - 1884.566926;
    // Using at(0) makes an empty result throw instead of reading past the end.
    const SVGTransform t = SVGTransformList::parse("translate(0.1,0.1)").at(0);
    const Point p = t.apply(Point(35.433074, y), height);
    EXPECT_EQ(p.x, 35.433074 + 0.1);
    EXPECT_EQ(p.y, y - 0.1);
    // Shows that the numbers above are well chosen: going back to SVG coordinates and mirroring
    // again really gives another double here.
    EXPECT_NE(p.y, height - ((height - y) + 0.1));
}

// The position depends on the kind of error. A transform that is well formed but refused, has the
// wrong count of numbers or an unknown name is reported at the start of its name, so the rotation
// after "translate(1,1) " is at 15. Text that cannot be read is reported at the offending
// character or number.
TEST(SVGTransformList, RotationsShearsAndUnreadableListsAreRefused) {
    struct Case {
        std::string list;
        size_t pos;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"rotate(90)", 0, "a rotation is not read; only translate, scale and matrix(a 0 0 d e f) are"},
        {"translate(1,1) rotate(45 10 10)", 15, "a rotation is not read"},
        {"skewX(10)", 0, "a shear is not read"},
        {"skewY(-5)", 0, "a shear is not read"},
        {"matrix(0,1,-1,0,0,0)", 0, "a matrix that rotates or shears (b or c not 0) is not read"},
        {"matrix(1,0,0.5,1,0,0)", 0, "a matrix that rotates or shears"},
        {"scale(0)", 0, "a scale factor of 0 collapses the element"},
        {"matrix(1,0,0,0,0,0)", 0, "a scale factor of 0"},
        {"translate(3,4", 13, "found the end where a number or ')' of 'translate(' was expected"},
        {"translate(a,b)", 10, "found 'a' where a number or ')' of 'translate(' was expected"},
        {"translate(1,2,3)", 0,
         "'translate' has 3 numbers, but its form is translate(tx) or translate(tx ty)"},
        {"translate()", 0, "'translate' has 0 numbers"},
        {"scale(1,2,3)", 0, "its form is scale(s) or scale(sx sy)"},
        {"matrix(1,0,0,1)", 0, "its form is matrix(a b c d e f)"},
        {"rotate(1,2)", 0, "its form is rotate(a) or rotate(a cx cy)"},
        {"translate 10,20", 10, "found '1' where '(' after 'translate' was expected"},
        {"shift(1,2)", 0, "'shift' is no transform; expected translate, scale or matrix"},
        {"translate(nan)", 10, "found 'n' where a number or ')'"},
        {"translate(1e999)", 10, "out of the range of double precision"},
        {"translate(1,1);", 14, "found ';' where a transform (translate, scale, matrix) was expected"},
    };
    for (const Case& c : cases) {
        const SVGSyntaxError e = errorOf(c.list);
        EXPECT_EQ(e.pos, c.pos) << c.list << ": " << e.what;
        EXPECT_NE(e.what.find(c.says), std::string::npos) << c.list << ": " << e.what;
    }
}
