/*
 * Parses a transform attribute into a list kept in written order. parse walks the value, and one
 * reads a single name with its bracketed numbers, checks how many there are and reduces them to
 * scale factors and offsets. That form cannot hold a rotation or shear, so those are refused
 * unless they change nothing.
 */
#include "Orvel/gfx/svg/SVGTransform.h"

#include <cmath>

namespace Orvel {

std::vector<SVGTransform> SVGTransformList::parse(const std::string_view value) {
    std::vector<SVGTransform> out;
    SVGScanner s(value);
    s.skipWsp();
    while (!s.atEnd()) {
        // one either consumes an item or throws, so the loop ends. The separator after an item may
        // be absent.
        out.push_back(one(s, value));
        s.skipCommaWsp();
    }
    return out;
}

// s must have been built over value, because positions in s are used as offsets into value.
SVGTransform SVGTransformList::one(SVGScanner& s, const std::string_view value) {
    const std::size_t at = s.getPos();
    std::size_t end = at;
    while (end < value.size() &&
           ((value[end] >= 'a' && value[end] <= 'z') || (value[end] >= 'A' && value[end] <= 'Z'))) {
        ++end;
    }
    const std::string name(value.substr(at, end - at));
    while (s.getPos() < end) s.advance();
    if (name.empty()) {
        throw SVGSyntaxError{at, "found " + s.describe(at) +
                                     " where a transform (translate, scale, matrix) was expected"};
    }

    s.skipWsp();
    if (s.peek() != '(') {
        throw SVGSyntaxError{s.getPos(), "found " + s.describe(s.getPos()) + " where '(' after '" + name +
                                             "' was expected"};
    }
    s.advance();
    s.skipWsp();
    std::vector<double> args;
    // Stops at the first thing that is no number. In "translate(1,,2)" that is the second comma,
    // which the test for ')' then reports.
    while (s.atNumber()) {
        args.push_back(s.number("a number"));
        s.skipCommaWsp();
    }
    if (s.peek() != ')') {
        throw SVGSyntaxError{s.getPos(), "found " + s.describe(s.getPos()) + " where a number or ')' of '" +
                                             name + "(' was expected"};
    }
    s.advance();

    // Has to run before args is indexed, since the branches below read fixed positions without
    // checking the size.
    const auto count = [&](const std::vector<std::size_t>& allowed, const char* form) {
        for (const std::size_t n : allowed) {
            if (args.size() == n) return;
        }
        throw SVGSyntaxError{at, "'" + name + "' has " + std::to_string(args.size()) +
                                     " numbers, but its form is " + form};
    };
    if (name == "translate") {
        count({1, 2}, "translate(tx) or translate(tx ty)");
        // A missing ty means 0, whereas a missing sy in scale repeats sx: scale(2) doubles both
        // axes.
        return SVGTransform::translation(args[0], args.size() == 2 ? args[1] : 0);
    }
    if (name == "scale") {
        count({1, 2}, "scale(s) or scale(sx sy)");
        return scaled(at, args[0], args.size() == 2 ? args[1] : args[0], 0, 0);
    }
    if (name == "matrix") {
        count({6}, "matrix(a b c d e f)");
        // The numbers stand in the order a b c d e f, so b and c are at 1 and 2. matrix(2 0 0 3 10
        // 20) becomes factors 2 and 3 with offsets 10 and 20.
        if (args[1] != 0 || args[2] != 0) {
            throw SVGSyntaxError{at, "a matrix that rotates or shears (b or c not 0) is not read; only "
                                     "translate, scale and matrix(a 0 0 d e f) are"};
        }
        return scaled(at, args[0], args[3], args[4], args[5]);
    }
    if (name == "rotate" || name == "skewX" || name == "skewY") {
        // The count is checked first, so a malformed rotate or skew gets the message about its
        // form. After that rotate(720) is accepted, as 720 is a multiple of 360, while rotate(180)
        // is refused.
        count(name == "rotate" ? std::vector<std::size_t>{1, 3} : std::vector<std::size_t>{1},
              name == "rotate" ? "rotate(a) or rotate(a cx cy)" : "skewX(a) or skewY(a)");
        // A whole number of turns, or no skew, changes nothing.
        if (std::fmod(args[0], name == "rotate" ? 360.0 : 180.0) == 0) return SVGTransform{};
        throw SVGSyntaxError{at, std::string(name == "rotate" ? "a rotation" : "a shear") +
                                     " is not read; only translate, scale and matrix(a 0 0 d e f) are "
                                     "(apply the transform to the elements, e.g. by ungrouping them in "
                                     "Inkscape)"};
    }
    throw SVGSyntaxError{at, "'" + name + "' is no transform; expected translate, scale or matrix"};
}

SVGTransform SVGTransformList::scaled(const std::size_t at, const double sx, const double sy, const double tx,
                                      const double ty) {
    // Shared by scale and matrix, so a matrix with a or d equal to 0 is refused as well. Negative
    // factors pass and mirror the element.
    if (sx == 0 || sy == 0) {
        throw SVGSyntaxError{at, "a scale factor of 0 collapses the element; expected factors other than 0"};
    }
    return {sx, sy, tx, ty};
}

} // namespace Orvel
