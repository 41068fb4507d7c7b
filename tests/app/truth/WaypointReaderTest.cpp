/*
 * Checks how the text labels on one layer of an SVG drawing become waypoint ids with scaled
 * positions. Each test writes a small drawing to a temporary file, has WaypointReader read it by
 * path, layer name and scale, and then compares either the resulting map or the whole message of
 * the exception. The messages are compared in full, so a change of wording in the reader has to be
 * made here too. The last test holds OldGroundTruth to the same results.
 */
#include "app/truth/WaypointReader.h"
#include "app/truth/OldGroundTruth.h"
#include "tests/support/TempSvg.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A drawing of height 100 with one waypoint layer.
std::string waypointDrawing(const std::string& content) {
    // The height matters to the expected values: SVG counts y downwards, the waypoints upwards, so
    // y becomes 100 minus the drawn y. The label 99 sits on another layer and must not turn up in
    // a result.
    return svgDocument("200", "100", svgLayer("other", svgText("1", "1", "99")) + svgLayer("gt", content));
}

} // namespace

TEST(WaypointReader, LabelsGiveIdsAndScaledAnchors) {
    // Leading zeros and spaces do not change an id: "007" is 7 and " 4" is 4. The empty text and
    // the path give no waypoint. The transform applies before the flip: (1, 2) moves to (4, -2),
    // and 100 - (-2) is 102.
    const TempSvg file(waypointDrawing(svgText("10", "90", "12") + svgText("20", "80", "007") +
                                       svgText("30", "70", " 4") + svgText("40", "60", "2147483647") +
                                       svgText("50", "50", "") + svgPath("M 0,0 10,10") +
                                       svgText("1", "2", "5", "transform=\"translate(3,-4)\"")));
    const double scale = 2.822222;
    const WaypointReader gt(file.getPath(), "gt", scale);
    const auto& wp = gt.getWaypoints();

    struct Case {
        int id;
        double x, y;
    };
    const std::vector<Case> cases = {
        {12, 10, 10}, {7, 20, 20}, {4, 30, 30}, {2147483647, 40, 40}, {5, 4, 102}};
    // The equal size rules out extra entries, which the lookups below would not notice.
    ASSERT_EQ(wp.size(), cases.size());
    for (const Case& c : cases) {
        ASSERT_EQ(wp.count(c.id), 1u) << c.id;
        // The product is formed in double and rounded to float once; scaling in float could differ
        // in the last bit and fail this exact comparison.
        EXPECT_EQ(wp.at(c.id).x, static_cast<float>(scale * c.x)) << c.id;
        EXPECT_EQ(wp.at(c.id).y, static_cast<float>(scale * c.y)) << c.id;
    }
}

TEST(WaypointReader, AnIdUsedTwiceOnALayerNamesBothTexts) {
    // Ids are compared as numbers, so " 12 " collides with "12". Waypoint 5 shares its position
    // with the second 12, which is no error. A text without an id attribute is named by its line
    // alone.
    const TempSvg file(waypointDrawing(svgText("10", "90", "12", "id=\"w12\"") + svgText("30", "70", "5") +
                                       svgText("30", "70", " 12 ")));
    EXPECT_EQ(thrown([&] { WaypointReader(file.getPath(), "gt", 1); }),
              "waypoint id 12 is used twice on layer 'gt' in '" + file.getPath() +
                  "': by text 'w12' at line 4 and by the text at line 4; expected every waypoint once");
}

TEST(WaypointReader, LabelsThatAreNoUnsignedNumberAreRejected) {
    // 2147483648 is one above the largest int. Spaces inside a label, signs, exponents and hex
    // prefixes are refused instead of being read up to the first odd character. The good label
    // before the bad one does not save the layer.
    for (const std::string label : {"A3", "-", "x12", "99999999999", "2147483648", "7b", "43b", "-42", "-3",
                                    "+5", "4 2", "1e3", "12x", "0x1"}) {
        const TempSvg file(
            waypointDrawing(svgText("10", "90", "1") + svgText("10", "90", label, "id=\"bad\"")));
        EXPECT_EQ(thrown([&] { WaypointReader(file.getPath(), "gt", 1); }),
                  "waypoint label '" + label + "' of text 'bad' at line 4 on layer 'gt' in '" +
                      file.getPath() +
                      "' is not a waypoint id: expected an unsigned whole number up to 2147483647");
    }
}

TEST(WaypointReader, WaypointsBeyondSinglePrecisionAreRejected) {
    // 3e38 still fits a float, whose largest value is about 3.4e38, but 2.822222 times that does
    // not, so the range has to be checked after scaling.
    const TempSvg file(waypointDrawing(svgText("3e38", "90", "8", "id=\"w8\"")));
    EXPECT_EQ(
        thrown([&] { WaypointReader(file.getPath(), "gt", 2.822222); }),
        "waypoint 8 of text 'w8' at line 4 on layer 'gt' in '" + file.getPath() +
            "' lies beyond single precision once scaled to centimetres; expected coordinates of building "
            "size");
}

TEST(WaypointReader, MissingLayerNamesTheLabelAndTheFile) {
    const TempSvg file(waypointDrawing(svgText("10", "90", "1")));
    // The layer "gt" exists, so "GT" shows that names are matched with their case.
    for (const std::string label : {"GT", "ground_truth_1"}) {
        EXPECT_EQ(thrown([&] { WaypointReader(file.getPath(), label, 1); }),
                  "svg has no layer named '" + label + "' in '" + file.getPath() + "'");
    }
}

// The defined evaluation's names stay: OldGroundTruth reads what
// WaypointReader reads, and its scaler scales as the drawing's floors are.
TEST(WaypointReader, TheDefinedNamesReadTheSameWaypoints) {
    const TempSvg file(waypointDrawing(svgText("10", "90", "12") + svgText("20", "80", "7")));
    const OldGroundTruth old(file.getPath(), "gt", 2.5);
    EXPECT_EQ(old.getWaypoints(), WaypointReader(file.getPath(), "gt", 2.5).getWaypoints());
    EXPECT_EQ(old.getWaypoints().size(), 2u);
    float x = 0, y = 0;
    // The scaler only multiplies, 10 * 2.5 and 4 * 2.5; it does not flip y as reading a drawing
    // does.
    OldGroundTruth::SVGScaler(2.5).scale(10, 4, x, y);
    EXPECT_FLOAT_EQ(x, 25.0f);
    EXPECT_FLOAT_EQ(y, 10.0f);
}
