/*
 * Turns path data into line segments in one pass of an SVGScanner, choosing the reading by command
 * letter. The current point and the start of the subpath are kept already mirrored, and each
 * segment leaves through lineTo, which also moves the current point. After an argument,
 * moreArguments decides whether the same command repeats or the main loop takes the next letter.
 */
#include "Orvel/gfx/svg/SVGPathData.h"

#include <cstddef>
#include <string>

namespace Orvel {

std::vector<Line> SVGPathData::lines(const std::string_view d, const double height) {
    std::vector<Line> out;
    SVGScanner s(d);
    s.skipWsp();
    if (s.atEnd()) return out;
    if (s.peek() != 'M' && s.peek() != 'm') {
        throw SVGSyntaxError{s.getPos(), "path data must begin with a moveto ('M' or 'm'), not " +
                                             s.describe(s.getPos())};
    }

    // This is the SVG origin after mirroring. It makes a leading relative moveto behave like an
    // absolute one: with a height of 100, both "m10 20" and "M10 20" arrive at (10, 80).
    Point cur(0, height);
    Point subpathStart = cur;
    while (!s.atEnd()) {
        // Taken before the letter is consumed, so an error about the command points at the letter
        // itself.
        const std::size_t at = s.getPos();
        const char cmd = s.peek();
        s.advance();
        s.skipWsp();
        const bool rel = cmd >= 'a' && cmd <= 'z';
        switch (cmd) {
        case 'M':
        case 'm':
            cur = pair(s, cur, rel, height);
            // Closepath draws back to this point. With a height of 100, "M0 0 H10 V5 Z" gives
            // (0,100)-(10,100), (10,100)-(10,95) and (10,95)-(0,100).
            subpathStart = cur;
            // Further pairs are implicit linetos.
            while (moreArguments(s)) lineTo(out, cur, pair(s, cur, rel, height));
            break;
        case 'L':
        case 'l':
            do {
                lineTo(out, cur, pair(s, cur, rel, height));
            } while (moreArguments(s));
            break;
        case 'H':
        case 'h':
        case 'V':
        case 'v': {
            const bool horizontal = cmd == 'H' || cmd == 'h';
            do {
                const double v = s.number(horizontal ? "an x coordinate" : "a y coordinate");
                const Point to = horizontal ? Point(rel ? cur.x + v : v, cur.y)
                                            : Point(cur.x, rel ? cur.y - v : height - v);
                lineTo(out, cur, to);
            } while (moreArguments(s));
            break;
        }
        case 'Z':
        case 'z':
            // A closing segment of no length draws nothing.
            if (cur.x != subpathStart.x || cur.y != subpathStart.y) lineTo(out, cur, subpathStart);
            // Without this test the number would reach the main loop and be reported as an unknown
            // command, which hides the cause.
            if (s.atNumber()) {
                throw SVGSyntaxError{s.getPos(), "closepath ('" + std::string(1, cmd) +
                                                     "') takes no numbers, but " + s.excerpt(s.getPos()) +
                                                     " follows it"};
            }
            break;
        case 'C':
        case 'c':
        case 'S':
        case 's':
        case 'Q':
        case 'q':
        case 'T':
        case 't':
        case 'A':
        case 'a':
            throw SVGSyntaxError{at, "the " + std::string(cmd == 'A' || cmd == 'a' ? "arc" : "curve") +
                                         " command '" + std::string(1, cmd) +
                                         "' is not read: walls and stairs must be straight segments "
                                         "(M, L, H, V, Z or their lower-case forms); flatten the "
                                         "curve into line segments"};
        default:
            throw SVGSyntaxError{at, "found " + s.describe(at) +
                                         " where a path command (M, L, H, V, Z or their lower-case "
                                         "forms) was expected"};
        }
        s.skipWsp();
    }
    return out;
}

Point SVGPathData::pair(SVGScanner& s, const Point& cur, const bool rel, const double height) {
    // x and y are read in separate statements because the order in which function arguments are
    // evaluated is not fixed. The separator between them is optional.
    const double x = s.number("an x coordinate");
    s.skipCommaWsp();
    const double y = s.number("a y coordinate");
    return rel ? Point(cur.x + x, cur.y - y) : Point(x, height - y);
}

bool SVGPathData::moreArguments(SVGScanner& s) {
    s.skipWsp();
    if (s.peek() == ',') {
        s.advance();
        s.skipWsp();
        // A comma promises another number, so "L10 20,Z" fails at the Z.
        if (!s.atNumber()) {
            throw SVGSyntaxError{s.getPos(), "found " + s.describe(s.getPos()) +
                                                 " after a comma, where a number was expected"};
        }
        return true;
    }
    return s.atNumber();
}

void SVGPathData::lineTo(std::vector<Line>& out, Point& cur, const Point& to) {
    // The segment is stored before cur moves; otherwise it would start and end at the same point.
    out.emplace_back(cur, to);
    cur = to;
}

} // namespace Orvel
