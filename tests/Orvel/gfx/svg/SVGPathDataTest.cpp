/*
 * Exercises the parser that turns SVG path text into straight line segments, with y mirrored at
 * the drawing's height. Tables pair a path string either with the segments it must yield or with
 * the position and message of the error it must raise. One helper compares a successful parse, the
 * other turns a thrown syntax error into a value, so both kinds of case run as plain loops. A
 * separate test pins the floating-point results exactly, where the tables allow a small rounding
 * difference.
 */
#include "Orvel/gfx/svg/SVGPathData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvel;

namespace {

// Drawings of this height mirror y to 100 - y.
constexpr double HEIGHT = 100;

// One expected segment in loaded coordinates: x as written in the path, y already mirrored.
struct Seg {
    double x1, y1, x2, y2;
};

void expectSegments(const std::string& d, const std::vector<Seg>& want) {
    const std::vector<Line> got = SVGPathData::lines(d, HEIGHT);
    // The sizes must match before the loop, which indexes want with positions of got. A mismatch
    // leaves only this helper, so the caller's loop still goes on to its next path.
    ASSERT_EQ(got.size(), want.size()) << d;
    for (size_t i = 0; i < got.size(); ++i) {
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so the tables can use short
        // decimals such as 0.35 for 3.5e-1.
        EXPECT_DOUBLE_EQ(got[i].p1.x, want[i].x1) << d << " segment " << i;
        EXPECT_DOUBLE_EQ(got[i].p1.y, want[i].y1) << d << " segment " << i;
        EXPECT_DOUBLE_EQ(got[i].p2.x, want[i].x2) << d << " segment " << i;
        EXPECT_DOUBLE_EQ(got[i].p2.y, want[i].y2) << d << " segment " << i;
    }
}

// Returns the error as a value. If the parse succeeds, the result has position npos and a text
// that no case expects, so a missing exception shows up as a failed comparison for that path.
SVGSyntaxError errorOf(const std::string& d) {
    try {
        SVGPathData::lines(d, HEIGHT);
    } catch (const SVGSyntaxError& e) {
        return e;
    }
    return {std::string::npos, "<nothing thrown>"};
}

} // namespace

// Each path is given with all its segments in drawing order; a lone moveto draws nothing. In
// "M1.5.5 2.5.5" the second dot begins a new number, so the first point is (1.5, 0.5), loaded as
// (1.5, 99.5). In "M10-20L30-40" the minus sign does the separating, and y = -20 loads as 100 + 20
// = 120. After "Z" the current point is the subpath's start (10, 80), so "m 5,5 h 10" draws from
// (15, 75) to (25, 75).
TEST(SVGPathData, StraightCommandsInEveryForm) {
    struct Case {
        std::string d;
        std::vector<Seg> segments;
    };
    // In loaded coordinates: (10,20) is (10,80).
    const std::vector<Case> cases = {
        {"", {}},
        {" \n\t ", {}},
        {"M 10,20", {}},
        {"M 10,20 40,20", {{10, 80, 40, 80}}},
        {"M 10,20 L 40,20 40,60", {{10, 80, 40, 80}, {40, 80, 40, 40}}},
        {"m 10,20 30,0 0,40", {{10, 80, 40, 80}, {40, 80, 40, 40}}},
        {"M 10,20 l 30,0 l 0,40", {{10, 80, 40, 80}, {40, 80, 40, 40}}},
        {"M 10,20 H 40 V 60", {{10, 80, 40, 80}, {40, 80, 40, 40}}},
        {"M 10,20 h 30 v 40", {{10, 80, 40, 80}, {40, 80, 40, 40}}},
        // argument repetition of H and V
        {"M 0,0 H 10 20 V 5,7", {{0, 100, 10, 100}, {10, 100, 20, 100}, {20, 100, 20, 95}, {20, 95, 20, 93}}},
        // closepath draws back to the start of the subpath, relative moves continue from there
        {"m 10,20 30,0 0,40 z", {{10, 80, 40, 80}, {40, 80, 40, 40}, {40, 40, 10, 80}}},
        {"M 10,20 40,20 Z m 5,5 h 10", {{10, 80, 40, 80}, {40, 80, 10, 80}, {15, 75, 25, 75}}},
        // a closing segment of no length is not drawn
        {"M 0,0 10,0 0,0 z", {{0, 100, 10, 100}, {10, 100, 0, 100}}},
        // a second moveto starts a new subpath without a segment in between
        {"M 0,0 10,0 M 50,50 60,50", {{0, 100, 10, 100}, {50, 50, 60, 50}}},
        {"M 0,0 10,0 m 5,5 10,0", {{0, 100, 10, 100}, {15, 95, 25, 95}}},
        // separators: none, commas, any white space, newlines
        {"M10-20L30-40", {{10, 120, 30, 140}}},
        {"M1.5.5 2.5.5", {{1.5, 99.5, 2.5, 99.5}}},
        {"M10,20,30,40", {{10, 80, 30, 60}}},
        {"M 10 , 20\n\r\t30\n,\n40", {{10, 80, 30, 60}}},
        {"M+1,-2 .5,-.5", {{1, 102, 0.5, 100.5}}},
        // exponents, and an 'e' that begins no exponent
        {"M 1e1,2E+1 3.5e-1,0", {{10, 80, 0.35, 100}}},
        {"M 0,0 L 1.,2.", {{0, 100, 1, 98}}},
        // the command letter may follow a number directly
        {"M0,0L10,0l0,10z", {{0, 100, 10, 100}, {10, 100, 10, 90}, {10, 90, 0, 100}}},
    };
    for (const Case& c : cases) expectSegments(c.d, c.segments);
}

TEST(SVGPathData, RelativeStepsMoveTheMirroredPointLikeTheLoaderAlwaysHas) {
    // (100 - 0.3) - 0.6 and 100 - (0.3 + 0.6) differ in the last bit: the
    // steps are applied in order to the mirrored y.
    const std::vector<Line> l = SVGPathData::lines("m 0.3,0.3 0.6,0.6", HEIGHT);
    // Stops the test before l[0] is read from an empty result.
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].p2.x, 0.3 + 0.6);
    // Compared with EXPECT_EQ, since a tolerance would hide the very difference this test is
    // about.
    EXPECT_EQ(l[0].p2.y, (HEIGHT - 0.3) - 0.6);
    // Guards the test itself: if both orders of subtraction gave the same double, the check above
    // could not tell them apart.
    EXPECT_NE(l[0].p2.y, HEIGHT - (0.3 + 0.6));
    // Absolute coordinates are exactly what strtod reads.
    const std::vector<Line> a = SVGPathData::lines("M 35.433074,1884.566926 673.228399,1884.566926", 1920);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].p1.x, std::strtod("35.433074", nullptr));
    // The mirrored y comes from one subtraction from the height, so it too must match to the last
    // bit.
    EXPECT_EQ(a[0].p1.y, 1920 - std::strtod("1884.566926", nullptr));
}

// Positions count characters from 0, and an error at the end of the text has the text's length as
// its position. "M 10,20,30 40,50" reads the pairs (10,20) and (30,40), takes 50 as an x and
// misses its y at position 16. In "M 1e,0" the 'e' begins no exponent, so the number is 1 and the
// 'e' at 3 stands where y should be. A number out of range is reported at its first character.
TEST(SVGPathData, CurvesArcsAndUnreadableTextAreRefusedWithThePlace) {
    struct Case {
        std::string d;
        size_t pos;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"M 0,0 C 10,0 20,10 30,30", 6, "the curve command 'C' is not read"},
        {"M 0,0 c 1,1 2,2 3,3", 6, "the curve command 'c' is not read"},
        {"M 0,0 S 1,1 2,2", 6, "the curve command 'S'"},
        {"M 0,0 q 1,1 2,2", 6, "the curve command 'q'"},
        {"M 0,0 T 1,1", 6, "the curve command 'T'"},
        {"M 0,0 A 5,5 0 0 1 10,10", 6, "the arc command 'A' is not read"},
        {"M 0,0 a 5,5 0 0 1 10,10", 6, "the arc command 'a'"},
        {"L 10,20 30,40", 0, "path data must begin with a moveto ('M' or 'm'), not 'L'"},
        {"10,20", 0, "must begin with a moveto"},
        {"M 10,20,30 40,50", 16, "found the end where a y coordinate was expected"},
        {"M 10", 4, "found the end where a y coordinate was expected"},
        {"M 12abc,3", 4, "found 'a' where a y coordinate was expected"},
        {"M nan,0", 2, "found 'n' where an x coordinate was expected"},
        {"M inf,0", 2, "found 'i' where an x coordinate was expected"},
        {"M 0,0 L inf,0", 8, "found 'i' where an x coordinate was expected"},
        {"M 0,0 H", 7, "found the end where an x coordinate was expected"},
        {"M 0,0 V x", 8, "found 'x' where a y coordinate was expected"},
        {"M 0,0 10,0,", 11, "found the end after a comma, where a number was expected"},
        {"M 0,0,,10,0", 6, "found ',' after a comma, where a number was expected"},
        {"M,0,0", 1, "found ',' where an x coordinate was expected"},
        {"M 0,0 z 5,5", 8, "closepath ('z') takes no numbers, but 5,5 follows it"},
        {"M 0,0 X 1,1", 6, "found 'X' where a path command"},
        {"M 1e,0", 3, "found 'e' where a y coordinate was expected"},
        {"M 1e999,0", 2, "the number '1e999' is out of the range of double precision"},
        {"M 0,0 L 1,1 ;", 12, "found ';' where a path command"},
    };
    for (const Case& c : cases) {
        const SVGSyntaxError e = errorOf(c.d);
        EXPECT_EQ(e.pos, c.pos) << c.d << ": " << e.what;
        // Only a part of the message has to match, so a row can give just the words that set its
        // case apart.
        EXPECT_NE(e.what.find(c.says), std::string::npos) << c.d << ": " << e.what;
    }
}
