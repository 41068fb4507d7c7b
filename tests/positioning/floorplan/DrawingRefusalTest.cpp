#include "positioning/floorplan/FloorplanFactorySVG.h"
#include "tests/support/TempSvg.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A drawing of 100 x 400 units; in loaded coordinates y = 400 - SVG y.
std::string drawing(const std::string& body) {
    return svgDocument("100", "400", body);
}

} // namespace

TEST(DrawingOrigins, WallsAndFlightsNameThePathTheyAreDrawnBy) {
    // Further pairs after M are drawn as lines, so w1 has two segments. The path in the nested
    // group has no id and still belongs to floor_0.
    const TempSvg file(drawing(svgLayer("floor_0", svgPath("M 0,0 10,0 10,10", "id=\"w1\"") + "<g>" +
                                                       svgPath("M 5,5 H 50") + "</g>") +
                               svgLayer("staircase_0_1", svgPath("M 0,400 100,400 100,100", "id=\"s1\""))));
    const FloorplanFactorySVG factory(file.getPath(), 1);

    const Floor floor = factory.getFloor("floor_0");
    EXPECT_EQ(floor.getOrigin(), "layer 'floor_0' of '" + file.getPath() + "'");
    // Two walls from w1 and one from the nested path, in drawing order. Segment numbers start
    // again at 1 for each path.
    ASSERT_EQ(floor.getObstacles().size(), 3u);
    EXPECT_EQ(floor.getObstacleOrigin(0), "segment 1 of path 'w1' at line 3");
    EXPECT_EQ(floor.getObstacleOrigin(1), "segment 2 of path 'w1' at line 3");
    EXPECT_EQ(floor.getObstacleOrigin(2), "segment 1 of the path at line 3");

    const Stairs stairs = factory.getStairs("staircase_0_1");
    // Segment 1 of a stair path is the edge where flights begin, so s1 gives one flight and the
    // numbering of flights starts at segment 2.
    ASSERT_EQ(stairs.size(), 1u);
    EXPECT_EQ(stairs[0].origin,
              "the flight drawn as segment 2 of path 's1' at line 4 on layer 'staircase_0_1' of '" +
                  file.getPath() + "'");

    // Walls made by hand have no origin.
    Floor f(10, 10);
    f.addObstacle(Line2(0, 0, 1, 1));
    EXPECT_EQ(f.getObstacleOrigin(0), "");
    EXPECT_EQ(f.getOrigin(), "");
}

TEST(DrawingRefusal, CoordinatesBeyondSinglePrecisionAreRefusedWithTheElement) {
    struct Case {
        const char* name;
        std::string body;
        std::string layer;
        bool stairs;
        std::string says;
    };
    // A float ends near 3.4e38, so 1e39 does not fit even before scaling. The message gives
    // drawing units with y already turned over: SVG y 0 is shown as 400.
    const std::vector<Case> cases = {
        {"wall", svgLayer("floor_0", svgPath("M 0,0 1e39,0", "id=\"far\"")), "floor_0", false,
         "segment 1 of path 'far' at line 3 on layer 'floor_0' of '%F' lies beyond single precision once "
         "scaled "
         "to centimetres (from 0,400 to 1e+39,400 units); expected coordinates of building size"},
        {"flight", svgLayer("s", svgPath("M 0,0 1,0 1,-1e39", "id=\"up\"")), "s", true,
         "segment 2 of path 'up' at line 3 on layer 's' of '%F' lies beyond single precision"},
        {"start edge", svgLayer("s", svgPath("M -1e39,0 1,0 1,5", "id=\"edge\"")), "s", true,
         "segment 1 of path 'edge' at line 3 on layer 's' of '%F' lies beyond single precision"},
    };
    for (const Case& c : cases) {
        const TempSvg file(drawing(c.body));
        const FloorplanFactorySVG factory(file.getPath(), 2);
        std::string want = c.says;
        // The path is known only once the temporary file exists, so the texts hold %F in its
        // place. Each text needs one, as replace throws std::out_of_range when find returns npos.
        want.replace(want.find("%F"), 2, file.getPath());
        const std::string got = c.stairs ? thrown([&] { factory.getStairs(c.layer); })
                                         : thrown([&] { factory.getFloor(c.layer); });
        // Compares only the start of the message, so a case may leave out the end of the text.
        EXPECT_EQ(got.rfind(want, 0), 0u) << c.name << ": " << got;
    }

    // 3e38 still fits a float, but twice that, 6e38, does not: the size is judged after scaling.
    // The constructor refuses it without a layer being asked for.
    const TempSvg huge(
        svgDocument("300000000000000000000000000000000000000", "10", svgLayer("a", svgPath("M 0,0 1,1"))));
    EXPECT_EQ(
        thrown([&] { FloorplanFactorySVG(huge.getPath(), 2); }),
        "the drawing '" + huge.getPath() +
            "' is 3e+38 x 10 units, beyond single precision once scaled to centimetres; expected the size of "
            "a building");
}

TEST(DrawingRefusal, UnsupportedDrawingFormsNameFileLineAndElement) {
    // Each form is refused when the building is read, before any layer is used.
    struct Case {
        const char* name;
        std::string body;
        std::string says;
        std::string place;
    };
    const std::vector<Case> cases = {
        {"curve", svgLayer("floor_0", svgPath("M 0,0 C 1,1 2,2 3,3", "id=\"c\"")),
         "the curve command 'C' is not read", "line 3, element 'path' (id 'c')"},
        {"rotation", svgLayer("floor_0", svgPath("M 0,0 1,1"), "id=\"l0\" transform=\"rotate(30)\""),
         "unsupported transform 'rotate(30)' at character 1: a rotation is not read",
         "line 3, element 'g' (id 'l0')"},
        {"rectangle", svgLayer("floor_0", "<rect id=\"r\" x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>"),
         "element 'rect' is not read", "line 3, element 'rect' (id 'r')"},
        {"label twice", svgLayer("floor_0", svgPath("M 0,0 1,1")) + svgLayer("floor_0", svgPath("M 0,0 1,1")),
         "layer label 'floor_0' is used twice: the group at line 3 has it already", "line 4, element 'g'"},
        {"text anchor", svgLayer("gt", svgText("12abc", "1", "5", "id=\"t\"")),
         "attribute 'x' is '12abc' but a number was expected", "line 3, element 'text' (id 't')"},
        {"nan in a path", svgLayer("floor_0", svgPath("M 0,0 nan,1", "id=\"n\"")),
         "at character 7 (nan,1): found 'n' where a path command", "line 3, element 'path' (id 'n')"},
    };
    for (const Case& c : cases) {
        const TempSvg file(drawing(c.body));
        const std::string got = thrown([&] { FloorplanFactorySVG(file.getPath(), 1); });
        EXPECT_NE(got.find(c.says), std::string::npos) << c.name << ": " << got;
        const std::string place = " in '" + file.getPath() + "', " + c.place;
        // Without this guard a shorter message would make the unsigned difference below wrap
        // around, and substr would throw instead of showing the message.
        ASSERT_GE(got.size(), place.size()) << c.name << ": " << got;
        EXPECT_EQ(got.substr(got.size() - place.size()), place) << c.name << ": " << got;
    }
}

// A flight of no length would climb straight up, a start edge of no length
// starts the flights nowhere: either is an error in the building.
TEST(DrawingRefusal, StairsOfNoLengthAreRefusedWithTheFlight) {
    struct Case {
        const char* name;
        std::string path;
        std::string says;
    };
    // The points in the texts are loaded ones: SVG 100,400 becomes 100,0 and 100,100 becomes
    // 100,300. A length of zero counts however it is written, as a repeated point, as h 0 or as a
    // relative 0,0.
    const std::vector<Case> cases = {
        {"flight", svgPath("M 0,400 100,400 100,400", "id=\"up\""),
         "the flight drawn as segment 2 of path 'up' at line 3 on layer 's' of '%F' has no length (from "
         "100,0 to 100,0 units); expected the plan displacement of the flight to the other level"},
        {"later flight", svgPath("M 0,400 100,400 100,100 h 0", "id=\"up\""),
         "the flight drawn as segment 3 of path 'up' at line 3 on layer 's' of '%F' has no length (from "
         "100,300 to 100,300 units)"},
        {"relative flight", svgPath("m 0,400 100,0 0,0"),
         "the flight drawn as segment 2 of the path at line 3 on layer 's' of '%F' has no length"},
        {"start edge", svgPath("M 10,400 10,400 10,100", "id=\"edge\""),
         "segment 1 of path 'edge' at line 3 on layer 's' of '%F', the edge where its flights begin, has no "
         "length (from 10,0 to 10,0 units); expected the edge across the foot of the stairs"},
    };
    for (const Case& c : cases) {
        // A sound path comes first on the same line, so the cases also show that one good flight
        // does not save the layer.
        const TempSvg file(drawing(svgLayer("s", svgPath("M 0,400 100,400 100,100") + c.path)));
        // Constructed outside thrown(): the drawing itself must load, and only asking for the
        // stairs may fail.
        const FloorplanFactorySVG factory(file.getPath(), 2);
        std::string want = c.says;
        want.replace(want.find("%F"), 2, file.getPath());
        const std::string got = thrown([&] { factory.getStairs("s"); });
        EXPECT_EQ(got.rfind(want, 0), 0u) << c.name << ": " << got;
    }
}

// What adds nothing to the building is named, with the layer, the drawing
// and why; what adds something is not.
TEST(DrawingNotes, PathsThatAddNothingAreNamedWithWhy) {
    // The path "M 5,5" only moves the pen and so draws no more than an empty one. The text element
    // is no path and is not expected in the notes.
    const TempSvg file(drawing(
        svgLayer("floor_0", svgPath("", "id=\"empty\"") + svgPath("M 0,0 10,0") + "<g>" +
                                svgPath("  M 5,5 ") + "</g>" + svgText("1", "1", "7")) +
        svgLayer("staircase_0_1", svgPath("M 0,400 100,400", "id=\"edge\"") +
                                      svgPath("M 0,400 100,400 100,100") + svgPath("", "id=\"none\"")) +
        svgLayer("floor_1", svgPath("M 0,0 10,0"))));
    const FloorplanFactorySVG factory(file.getPath(), 1);
    const std::string of = " of '" + file.getPath() + "'";
    // The flag chooses the reading: false asks which paths add no wall, true which add no flight.
    // Notes come in drawing order, nested groups included.
    EXPECT_EQ(factory.unusedPaths("floor_0", false),
              (std::vector<std::string>{
                  "path 'empty' at line 3 on layer 'floor_0'" + of + " draws no segment, so it adds no wall",
                  "the path at line 3 on layer 'floor_0'" + of + " draws no segment, so it adds no wall"}));
    // A single segment is not enough here, because the first one is used up as the start edge.
    // Read as a floor, the same layer leaves only 'none' unused.
    EXPECT_EQ(
        factory.unusedPaths("staircase_0_1", true),
        (std::vector<std::string>{"path 'edge' at line 4 on layer 'staircase_0_1'" + of +
                                      " has only the edge where flights begin and no flight after it, so "
                                      "it adds no stairs",
                                  "path 'none' at line 4 on layer 'staircase_0_1'" + of +
                                      " draws no segment, so it adds no flight"}));
    // one segment is a wall on a floor layer
    EXPECT_EQ(factory.unusedPaths("staircase_0_1", false).size(), 1u);
    EXPECT_TRUE(factory.unusedPaths("floor_1", false).empty());
    // The notes and the loaded building agree: of three paths on floor_0 two are named and one
    // becomes a wall.
    EXPECT_EQ(factory.getFloor("floor_0").getObstacles().size(), 1u);
    EXPECT_EQ(factory.getStairs("staircase_0_1").size(), 1u);
}
