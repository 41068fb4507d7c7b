/*
 * Writes small drawings to files, loads them and compares either the resulting tree or the text of
 * the error. Accepted drawings go through loadBody, are picked out of the tree by onlyPath or
 * onlyText, and paths are then flattened by vertices and judged by expectVertices. Refused
 * drawings go through loadError, which pairs the message with the file name that the message is
 * expected to quote. Expected positions are in loaded coordinates, where y is the drawing's height
 * minus the drawn y after transforms. Each test builds its own SVGFile and documents, so the tests
 * may run in any order.
 */
#include "Orvel/gfx/svg/SVGLoader.h"
#include "tests/support/TempSvg.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Orvel;

namespace {

struct XY {
    double x, y;
};

// Loads a drawing of 200 x 100 units with the given top-level content.
void loadBody(SVGFile& svg, const std::string& body, const std::string& width = "200",
              const std::string& height = "100") {
    // The file object lives until load has returned and is gone when the caller inspects svg, so
    // the tests rely on svg needing nothing more from it.
    const TempSvg file(svgDocument(width, height, body));
    SVGLoader::load(File(file.getPath()), &svg);
}

// What a call throws as text; the loader throws strings and C strings.
// Loads body from a file and returns the error together with the file name.
struct LoadError {
    std::string message;
    // Kept beside the message because expected texts quote the path, and the TempSvg that knows it
    // is destroyed when loadError returns.
    std::string fileName;
};
// Takes a whole document, unlike loadBody, so that a test can also break the root element, its
// size attributes or the XML itself.
LoadError loadError(const std::string& document) {
    const TempSvg file(document);
    SVGFile svg;
    // Braced initialisers are evaluated left to right, so the load runs first and the path is
    // copied afterwards, both while the TempSvg still exists.
    return {thrown([&] { SVGLoader::load(File(file.getPath()), &svg); }), file.getPath()};
}

// The returned reference points into svg, which must outlive it. A drawing with more than one
// layer, or with more than one child in its layer, fails the test here.
const SVGPath& onlyPath(const SVGFile& svg) {
    const auto& layers = svg.getLayers()->getChilds();
    EXPECT_EQ(layers.size(), 1u);
    // EXPECT records a failure and carries on, so at() is what stops an empty list: it throws
    // instead of reading past the end.
    const auto& childs = static_cast<const SVGLayer&>(*layers.at(0)).getChilds();
    EXPECT_EQ(childs.size(), 1u);
    EXPECT_EQ(childs.at(0)->getType(), PATH);
    return static_cast<const SVGPath&>(*childs.at(0));
}

// The vertices of a polyline: first point of the first line, then every end point.
std::vector<XY> vertices(const SVGPath& p) {
    // A path of n connected lines gives n + 1 vertices, and one without lines gives an empty list,
    // not a single point.
    std::vector<XY> v;
    for (const Line& l : p.getLines()) {
        if (v.empty()) v.push_back({l.p1.x, l.p1.y});
        // Each line must start where the previous one ended; otherwise the flattened list would
        // hide a gap. For the first line this compares the point just pushed with itself.
        EXPECT_DOUBLE_EQ(l.p1.x, v.back().x);
        EXPECT_DOUBLE_EQ(l.p1.y, v.back().y);
        v.push_back({l.p2.x, l.p2.y});
    }
    return v;
}

void expectVertices(const std::vector<XY>& got, const std::vector<XY>& want, const std::string& what) {
    // Guards the indexing below. ASSERT leaves only this helper, so the calling test goes on with
    // its next case.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << what << " vertex " << i;
        EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << what << " vertex " << i;
    }
}

// Works like onlyPath for a text, but looks into the first layer without checking how many layers
// there are.
const SVGText& onlyText(const SVGFile& svg) {
    const auto& childs = static_cast<const SVGLayer&>(*svg.getLayers()->getChilds().at(0)).getChilds();
    EXPECT_EQ(childs.size(), 1u);
    EXPECT_EQ(childs.at(0)->getType(), TEXT);
    return static_cast<const SVGText&>(*childs.at(0));
}

} // namespace

// Each path string is loaded at the default height of 100, so a drawn y of 20 is expected as 80.
TEST(SVGLoader, PathDataGivesTheDrawnSegments) {
    struct Case {
        std::string d;
        std::vector<XY> vertices;
    };
    // A lone moveto draws nothing. Further numbers after a command repeat it: "v 5 20,0" takes y
    // from 20 to 25, 45 and 45, loaded as 75, 55 and 55, and the last segment is kept although it
    // has no length. In "M10-20h5" the minus sign both separates the numbers and negates the
    // second, so y is 100 + 20 = 120.
    const std::vector<Case> cases = {
        // relative: each pair moves the current point, y mirrored; "z" closes the outline
        {"m 10,20 30,0 0,40 z", {{10, 80}, {40, 80}, {40, 40}, {10, 80}}},
        {"M 10,20 L 40,20", {{10, 80}, {40, 80}}},
        {"M 10,20 l 40,20", {{10, 80}, {50, 60}}},
        {"M 10,20", {}},
        {"m 10,20 h 30", {{10, 80}, {40, 80}}},
        {"m 10,20 h 30 v 5 20,0", {{10, 80}, {40, 80}, {40, 75}, {40, 55}, {40, 55}}},
        // an upper-case letter is absolute whatever came before
        {"m 1,1 L 1,1", {{1, 99}, {1, 99}}},
        // a newline inside the data, compact numbers
        {"M 10,20\n40,20\nV50", {{10, 80}, {40, 80}, {40, 50}}},
        {"M10-20h5", {{10, 120}, {15, 120}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SVGFile svg;
        // Paths that draw nothing still have to arrive as a child of the layer, since onlyPath
        // expects exactly one.
        loadBody(svg, svgLayer("floor_0", svgPath(c.d)));
        expectVertices(vertices(onlyPath(svg)), c.vertices, c.d);
    }
}

// The path data errors must give a position counted from 1, the remaining text in brackets, the
// reason, and the place in the document.
TEST(SVGLoader, UnreadablePathDataNamesFileLineElementAndText) {
    struct Case {
        std::string d;
        std::string says;
    };
    // Numbers pair up whatever the separators: "M 10,20,30 40,50" reads as (10,20), (30,40) and 50
    // without a partner, so the error is at character 17, one past the 16 characters. In the last
    // case the x follows 6 + 100 characters and is number 107, while the quoted data is cut to 6 +
    // 51 = 57 characters plus three dots.
    const std::vector<Case> cases = {
        {"M 0,0 C 10,0 20,10 30,30", "cannot read the path data 'M 0,0 C 10,0 20,10 30,30' at character 7 (C "
                                     "10,0 20,10 30,30): the curve "
                                     "command 'C' is not read"},
        {"M 0,0 a 5,5 0 0 1 10,10", "at character 7 (a 5,5 0 0 1 10,10): the arc command 'a' is not read"},
        {"M 10,20,30 40,50", "at character 17 (): found the end where a y coordinate was expected"},
        {"L 10,20", "at character 1 (L 10,20): path data must begin with a moveto"},
        {"M 12abc,3", "at character 5 (abc,3): found 'a' where a y coordinate was expected"},
        {"M 0,0 " + std::string(100, '1') + "x",
         "cannot read the path data 'M 0,0 " + std::string(51, '1') +
             "...' at character 107 (x): found 'x' where a y coordinate was expected"},
    };
    for (const Case& c : cases) {
        const LoadError e =
            loadError(svgDocument("200", "100", svgLayer("floor_0", svgPath(c.d, "id=\"wall7\""))));
        // rfind with start 0 can match only at the very beginning, so this is a test for a prefix.
        EXPECT_EQ(e.message.rfind("cannot read the path data '", 0), 0u) << e.message;
        EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
        const std::string place = " in '" + e.fileName + "', line 3, element 'path' (id 'wall7')";
        EXPECT_EQ(e.message.substr(e.message.size() - place.size()), place) << e.message;
    }
}

// The width is fractional to show that it is not rounded. The anchor's y is mirrored at the
// height, 100 - 30 = 70, while x stays as drawn.
TEST(SVGLoader, ReadsSizeAndMirrorsTextAnchors) {
    SVGFile svg;
    loadBody(svg, svgLayer("gt", svgText("12.5", "30", "7")), "200.5", "100");
    EXPECT_DOUBLE_EQ(svg.getWidth(), 200.5);
    EXPECT_DOUBLE_EQ(svg.getHeight(), 100);
    const SVGText& t = onlyText(svg);
    EXPECT_DOUBLE_EQ(t.getPosition().x, 12.5);
    EXPECT_DOUBLE_EQ(t.getPosition().y, 70);
    EXPECT_EQ(t.getText(), "7");
}

// Translations on the element and on its layer are summed in drawing coordinates before y is
// mirrored, and a path and a text must be treated alike.
TEST(SVGLoader, ElementAndLayerTranslationsAddUp) {
    const std::string content = svgPath("M 10,20 40,20", "transform=\"translate(5,-7)\"") +
                                svgText("10", "20", "1", "transform=\"translate(5,-7)\"");
    // With only the elements' own shift, (10,20) moves to (15,13) and is loaded as (15,87).
    SVGFile own;
    loadBody(own, svgLayer("l", content));
    // The layer's shift takes y on from 13 to -37, loaded as 137. Results outside the drawing's 0
    // to 100 are kept, not clipped.
    SVGFile both;
    loadBody(both, svgLayer("l", content, "transform=\"translate(0,-50)\""));

    const auto& ownChilds = static_cast<const SVGLayer&>(*own.getLayers()->getChilds().at(0)).getChilds();
    expectVertices(vertices(static_cast<const SVGPath&>(*ownChilds.at(0))), {{15, 87}, {45, 87}}, "own");
    const auto& ownText = static_cast<const SVGText&>(*ownChilds.at(1));
    EXPECT_DOUBLE_EQ(ownText.getPosition().x, 15);
    EXPECT_DOUBLE_EQ(ownText.getPosition().y, 87);

    const auto& bothChilds = static_cast<const SVGLayer&>(*both.getLayers()->getChilds().at(0)).getChilds();
    expectVertices(vertices(static_cast<const SVGPath&>(*bothChilds.at(0))), {{15, 137}, {45, 137}}, "both");
    const auto& bothText = static_cast<const SVGText&>(*bothChilds.at(1));
    EXPECT_DOUBLE_EQ(bothText.getPosition().x, 15);
    EXPECT_DOUBLE_EQ(bothText.getPosition().y, 137);
}

TEST(SVGLoader, TranslateTakesOneOrTwoNumbersWithAnySeparator) {
    struct Case {
        std::string transform;
        // Given in loaded coordinates, so its y has the opposite sign to the number in the
        // transform.
        XY shift;
    };
    // A missing second number means no vertical shift. In "translate(3-4)" the minus sign
    // separates and negates, so y moves by -4 and is expected as +4. Two translations in one
    // attribute add up: (1,2) and (3,4) give (4,6), expected as (4,-6).
    const std::vector<Case> cases = {
        {"translate(10)", {10, 0}},           {"translate(10 20)", {10, -20}},
        {"translate(3, 4)", {3, -4}},         {"translate(3-4)", {3, 4}},
        {"translate(-2.5,1e1)", {-2.5, -10}}, {"translate(1,2) translate(3,4)", {4, -6}},
    };
    for (const Case& c : cases) {
        SVGFile svg;
        loadBody(svg, svgLayer("l", svgText("0", "0", "1", "transform=\"" + c.transform + "\"")));
        EXPECT_DOUBLE_EQ(onlyText(svg).getPosition().x, c.shift.x) << c.transform;
        // The anchor is at y = 0, which loads as 100 without a shift.
        EXPECT_DOUBLE_EQ(onlyText(svg).getPosition().y, 100 + c.shift.y) << c.transform;
    }
}

// The rightmost transform in a list is applied first: "translate(5,0) scale(2)" takes x = 10 to 20
// and then to 25, where the other order would give 30. The matrix with -1 mirrors x about 50, so
// 10 becomes 90 and 40 becomes 60, and the segment keeps its direction from first to second point.
TEST(SVGLoader, ScaleAndAxisParallelMatricesAreApplied) {
    struct Case {
        std::string transform;
        std::vector<XY> vertices;
    };
    // the segment from (10,20) to (40,20), in loaded coordinates y = 100 - y
    const std::vector<Case> cases = {
        {"scale(2)", {{20, 60}, {80, 60}}},
        {"scale(2,0.5)", {{20, 90}, {80, 90}}},
        {"matrix(1,0,0,1,5,-5)", {{15, 85}, {45, 85}}},
        {"matrix(-1,0,0,1,100,0)", {{90, 80}, {60, 80}}},
        {"translate(5,0) scale(2)", {{25, 60}, {85, 60}}},
    };
    for (const Case& c : cases) {
        SVGFile svg;
        loadBody(svg, svgLayer("l", svgPath("M 10,20 40,20", "transform=\"" + c.transform + "\"")));
        expectVertices(vertices(onlyPath(svg)), c.vertices, c.transform);
    }
}

// Transforms that cannot be applied must stop the load, whether they stand on a group, a path or a
// text.
TEST(SVGLoader, RotationsShearsAndUnreadableTransformsAreRejected) {
    struct Case {
        std::string transform;
        std::string element;
        std::string says;
    };
    // Unsupported operations are reported at their first character, syntax errors where reading
    // stopped. "translate(3,4" has 13 characters, so its missing bracket is at 14; "translate("
    // has 10, so the 'a' is at 11.
    const std::vector<Case> cases = {
        {"rotate(90)", "path", "at character 1: a rotation is not read"},
        {"matrix(0,1,-1,0,0,0)", "text", "at character 1: a matrix that rotates or shears"},
        {"skewX(30)", "g", "at character 1: a shear is not read"},
        {"translate(3,4", "path", "at character 14: found the end where a number or ')'"},
        {"translate(a,b)", "text", "at character 11: found 'a' where a number or ')'"},
        {"scale(0)", "g", "at character 1: a scale factor of 0"},
    };
    for (const Case& c : cases) {
        const std::string attr = "transform=\"" + c.transform + "\"";
        // The attribute goes on exactly one element, and the message must name that one: for "g"
        // the group, not the path inside it.
        const std::string body = c.element == "g"      ? svgLayer("l", svgPath("M 0,0 1,1"), attr)
                                 : c.element == "path" ? svgLayer("l", svgPath("M 0,0 1,1", attr))
                                                       : svgLayer("l", svgText("0", "0", "1", attr));
        const LoadError e = loadError(svgDocument("200", "100", body));
        const std::string head = "unsupported transform '" + c.transform + "' " + c.says;
        const std::string place = " in '" + e.fileName + "', line 3, element '" + c.element + "'";
        // Only the beginning and the end of the message are compared; the wording between them may
        // change without failing this test.
        EXPECT_EQ(e.message.rfind(head, 0), 0u) << e.message;
        // The subtraction below is unsigned: with a message shorter than the place it would wrap
        // round and substr would throw.
        ASSERT_GE(e.message.size(), place.size()) << e.message;
        EXPECT_EQ(e.message.substr(e.message.size() - place.size()), place) << e.message;
    }
}

TEST(SVGLoader, NestedGroupsKeepTheirElementsWithComposedTransforms) {
    SVGFile svg;
    // The layer holds a path, an unlabelled group, a labelled group and an empty group. Its own
    // shift of -50 must reach the elements two groups further down.
    loadBody(svg,
             svgLayer("a",
                      svgPath("M 0,0 1,1") + "<g transform=\"translate(10,0)\"><g transform=\"scale(2)\">" +
                          svgPath("M 1,1 2,1", "transform=\"translate(0,5)\"") + svgText("1", "2", "7") +
                          "</g></g>" + "<g inkscape:label=\"nested\">" + svgPath("M 0,0 5,5") +
                          "</g><g id=\"empty\"></g>",
                      "transform=\"translate(0,-50)\""));
    const auto& layers = svg.getLayers()->getChilds();
    ASSERT_EQ(layers.size(), 1u);
    const auto& a = static_cast<const SVGLayer&>(*layers[0]);
    // Four elements give three children, because the empty group leaves nothing behind.
    ASSERT_EQ(a.getChilds().size(), 3u);
    EXPECT_EQ(a.getChilds()[0]->getType(), PATH);
    // An inkscape:label decides the type: the group without one becomes a plain composite, the one
    // with a label a layer. These are ASSERTs because the casts below depend on the types.
    ASSERT_EQ(a.getChilds()[1]->getType(), COMPOSITE);
    ASSERT_EQ(a.getChilds()[2]->getType(), LAYER);
    EXPECT_EQ(static_cast<const SVGLayer&>(*a.getChilds()[2]).getName(), "nested");

    // path: (1,1) -> own translate (1,6) -> scale (2,12) -> translate (12,12) -> layer (12,-38), y' = 100 - y
    const auto& outer = static_cast<const SVGComposite&>(*a.getChilds()[1]);
    ASSERT_EQ(outer.getChilds().size(), 1u);
    const auto& inner = static_cast<const SVGComposite&>(*outer.getChilds()[0]);
    ASSERT_EQ(inner.getChilds().size(), 2u);
    expectVertices(vertices(static_cast<const SVGPath&>(*inner.getChilds()[0])), {{12, 138}, {14, 138}},
                   "path");
    // The text has no transform of its own: (1,2) is scaled to (2,4), moved to (12,4) and by the
    // layer to (12,-46), which loads as 146.
    const auto& text = static_cast<const SVGText&>(*inner.getChilds()[1]);
    EXPECT_DOUBLE_EQ(text.getPosition().x, 12);
    EXPECT_DOUBLE_EQ(text.getPosition().y, 146);

    // Only top-level groups are layers; the nested one is found as held.
    EXPECT_EQ(svg.getLayers()->getContainedLayerNamed("nested"), nullptr);
    // The answer is the top-level layer around the nested one. Asking for "a" gives nullptr, as no
    // layer holds it.
    EXPECT_EQ(svg.getLayers()->getLayerHolding("nested"), &a);
    EXPECT_EQ(svg.getLayers()->getLayerHolding("a"), nullptr);
}

// The label lookup covers the top-level layers, while groups below them remain children of their
// layer.
TEST(SVGLoader, OnlyTopLevelGroupsWithChildrenBecomeLayers) {
    SVGFile svg;
    loadBody(svg, svgLayer("a", svgPath("M 0,0 1,1") +
                                    svgLayer("nested", svgPath("M 0,0 5,5") + svgText("1", "1", "3"))) +
                      svgLayer("empty", "") + svgLayer("blank", "\n  ") + "<rect x=\"0\" y=\"0\"/>" +
                      svgLayer("c", svgText("1", "1", "second")) + svgLayer("b", svgText("1", "1", "b")));
    const SVGComposite* layers = svg.getLayers();
    // Of the six top-level elements, "a", "c" and "b" remain. The group with nothing in it, the
    // one with only white space and the rect are dropped without an error.
    ASSERT_EQ(layers->getChilds().size(), 3u);

    const SVGLayer* a = layers->getContainedLayerNamed("a");
    ASSERT_NE(a, nullptr);
    // The lookup must return the very object the tree holds, not a copy.
    EXPECT_EQ(a, layers->getChilds()[0].get());
    ASSERT_EQ(a->getChilds().size(), 2u);
    EXPECT_EQ(a->getChilds()[0]->getType(), PATH);
    ASSERT_EQ(a->getChilds()[1]->getType(), LAYER);
    EXPECT_EQ(static_cast<const SVGLayer&>(*a->getChilds()[1]).getChilds().size(), 2u);

    // Dropped groups leave no gap: "c" is at index 1 directly after "a", and document order is
    // kept, so "b" comes last.
    const auto* second = static_cast<const SVGLayer*>(layers->getChilds()[1].get());
    EXPECT_EQ(second->getName(), "c");
    EXPECT_EQ(static_cast<const SVGText&>(*second->getChilds().at(0)).getText(), "second");

    EXPECT_EQ(layers->getContainedLayerNamed("empty"), nullptr);
    EXPECT_EQ(layers->getContainedLayerNamed("blank"), nullptr);
    EXPECT_EQ(layers->getContainedLayerNamed("nested"), nullptr);
    // Labels are compared with their case: "B" must not find the layer "b".
    EXPECT_EQ(layers->getContainedLayerNamed("B"), nullptr);
    EXPECT_NE(layers->getContainedLayerNamed("b"), nullptr);
}

TEST(SVGLoader, ShapesThatAreNotPathsAreRefusedInsideLayers) {
    for (const std::string shape :
         {"rect", "line", "polyline", "polygon", "circle", "ellipse", "use", "image", "flowRoot"}) {
        const LoadError e = loadError(
            svgDocument("200", "100", svgLayer("floor_0", "<g>\n<" + shape + " id=\"s1\" x=\"1\"/></g>")));
        EXPECT_EQ(e.message,
                  "element '" + shape +
                      "' is not read: walls and stairs must be paths and waypoints texts (Inkscape's "
                      "Path > Object to Path converts shapes) in '" +
                      e.fileName + "', line 4, element '" + shape + "' (id 's1')");
    }
    // Outside the layers, and where nothing is drawn, other elements are no concern.
    SVGFile svg;
    // The rect is accepted here because it is outside any layer, and title and desc inside the
    // layer because they draw nothing.
    loadBody(svg, "<rect x=\"0\" y=\"0\"/>" +
                      svgLayer("a", "<title>t</title><desc>d</desc>" + svgPath("M 0,0 1,1")));
    EXPECT_EQ(onlyPath(svg).getLines().size(), 1u);
}

// A repeated label is refused between two top-level layers and also between a top-level layer and
// a nested group, since a lookup by label would otherwise be ambiguous.
TEST(SVGLoader, ALayerLabelUsedTwiceIsRefused) {
    const LoadError e =
        loadError(svgDocument("200", "100",
                              svgLayer("floor_0", svgPath("M 0,0 1,1")) + svgLayer("b", "") +
                                  svgLayer("floor_0", svgPath("M 0,0 2,2"), "id=\"second\"")));
    EXPECT_EQ(e.message, "layer label 'floor_0' is used twice: the group at line 3 has it already; expected "
                         "every layer label once in '" +
                             e.fileName + "', line 5, element 'g' (id 'second')");

    // Here the repeated label is nested in "floor_0". The message names both lines and ends with
    // the file alone, without a single element as the place.
    const LoadError nested =
        loadError(svgDocument("200", "100",
                              svgLayer("floor_0", svgLayer("floor_1", svgPath("M 0,0 1,1"))) +
                                  svgLayer("floor_1", svgPath("M 0,0 2,2"))));
    EXPECT_EQ(nested.message,
              "layer label 'floor_1' is used twice: by the group at line 5 and by a group nested "
              "inside the layer at line 3 ('floor_0') in '" +
                  nested.fileName + "'; expected every layer label once");
}

// Both coordinates are finite as written, but 1e300 times 1e10 is 1e310, above the largest double
// of about 1.8e308. The range therefore has to be checked on the transformed values, not while the
// numbers are read.
TEST(SVGLoader, CoordinatesBeyondDoublePrecisionAfterTransformsAreRefused) {
    const LoadError e = loadError(
        svgDocument("200", "100",
                    svgLayer("l", svgPath("M 1e300,0 2e300,0", "id=\"far\""), "transform=\"scale(1e10)\"")));
    EXPECT_EQ(e.message,
              "the coordinates of path 'far' at line 3 in '" + e.fileName +
                  "' leave the range of double precision once its transforms are applied; expected "
                  "finite coordinates");
}

// The label is the text directly inside the first tspan. Later tspans, text outside a tspan and
// text in a nested tspan do not count, and without a match the label is empty, not an error.
// Leading blanks are kept and entities are decoded.
TEST(SVGLoader, LabelIsTheFirstTspansText) {
    struct Case {
        std::string element;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"<text x=\"0\" y=\"0\"><tspan>12</tspan><tspan>13</tspan></text>", "12"},
        {"<text x=\"0\" y=\"0\">12</text>", ""},
        {"<text x=\"0\" y=\"0\"><tspan/></text>", ""},
        {"<text x=\"0\" y=\"0\"><tspan><tspan>9</tspan></tspan></text>", ""},
        {"<text x=\"0\" y=\"0\"><tspan> 4 a</tspan></text>", " 4 a"},
        {"<text x=\"0\" y=\"0\"><tspan>a&amp;b</tspan></text>", "a&b"},
    };
    for (const Case& c : cases) {
        SVGFile svg;
        loadBody(svg, svgLayer("l", c.element));
        EXPECT_EQ(onlyText(svg).getText(), c.label) << c.element;
    }
}

// A wall is a wall whatever its style: every way SVG gives a stroke (or
// none) reads the same segments.
TEST(SVGLoader, EveryWallStyleGivesTheSameSegments) {
    // The list also has a declaration without a colon, hidden elements and "transform:none", which
    // moves nothing and is therefore accepted, unlike the transforms in the next test.
    for (const std::string attrs :
         {"style=\"fill:none;stroke:#000000;stroke-width:1px\"", "style=\"stroke:#000\"",
          "style=\"stroke:black\"", "style=\"STROKE: Red !important\"",
          "style=\"stroke:rgb(0, 0, 0);opacity\"", "style=\"stroke:none\"",
          "style=\"stroke:url(#gradient) currentColor\"", "style=\"transform:none\"", "style=\"\"",
          "stroke=\"black\"", "stroke=\"#000\" style=\"stroke:#ff0000\"", "",
          "style=\"display:none;visibility:hidden\""}) {
        SVGFile svg;
        // The element is spelled out so that attrs is all it carries besides its data, and the
        // empty entry is a path with no styling at all.
        loadBody(svg, svgLayer("l", "<path " + attrs + " d=\"M 0,0 10,0 10,5\"/>"));
        expectVertices(vertices(onlyPath(svg)), {{0, 100}, {10, 100}, {10, 95}}, attrs);
    }
}

// A style property that would move what it styles is not applied by the
// reader, which would put the wall or waypoint elsewhere than drawn.
TEST(SVGLoader, AStyleThatMovesItsElementIsRefused) {
    struct Case {
        std::string body;
        std::string says;
    };
    // Property names are matched without regard to case or surrounding blanks, so " D " is
    // reported as 'd', while the value is quoted as written, including "!important". Groups are
    // checked like the elements in them, both as a layer and nested in one.
    const std::vector<Case> cases = {
        {svgLayer("l", "<path style=\"stroke:#000;transform:rotate(45deg)\" d=\"M 0,0 1,1\"/>"),
         "the style sets 'transform' to 'rotate(45deg)', which is not read; expected the transform attribute "
         "instead in '%F', line 3, element 'path'"},
        {svgLayer("l", "<path id=\"w\" style=\" D : path('M 0 0 L 5 5') \" d=\"M 0,0 1,1\"/>"),
         "the style sets 'd' to 'path('M 0 0 L 5 5')', which is not read; expected the d attribute instead "
         "in "
         "'%F', line 3, element 'path' (id 'w')"},
        {svgLayer("l", svgText("1", "1", "7", "style=\"Transform: translate(5px) !important\"")),
         "the style sets 'transform' to 'translate(5px) !important', which is not read; expected the "
         "transform "
         "attribute instead in '%F', line 3, element 'text'"},
        {svgLayer("l", svgPath("M 0,0 1,1"), "style=\"transform:scale(2)\""),
         "the style sets 'transform' to 'scale(2)', which is not read; expected the transform attribute "
         "instead in '%F', line 3, element 'g'"},
        {svgLayer("l", "<g style=\"transform:translate(1px,2px)\">" + svgPath("M 0,0 1,1") + "</g>"),
         "the style sets 'transform' to 'translate(1px,2px)', which is not read; expected the transform "
         "attribute instead in '%F', line 3, element 'g'"},
    };
    for (const Case& c : cases) {
        const LoadError e = loadError(svgDocument("10", "10", c.body));
        std::string want = c.says;
        // %F stands for the file name, which is known only after the load. Each expected text must
        // contain it once, as find has to succeed and a single occurrence is replaced.
        want.replace(want.find("%F"), 2, e.fileName);
        EXPECT_EQ(e.message, want) << c.body;
    }
}

TEST(SVGLoader, SizesMustBePlainNumbers) {
    // Any character besides digits and dots, even a sign, an exponent or a leading blank, gives
    // the message about px. Width and height are tried in turn, with the other one valid.
    for (const std::string bad : {"99.5px", "297mm", "100%", "-5", "1e3", " 5"}) {
        const LoadError w = loadError(svgDocument(bad, "100", ""));
        EXPECT_EQ(w.message,
                  "width is not given in px: '" + bad + "' in '" + w.fileName + "', line 2, element 'svg'");
        const LoadError h = loadError(svgDocument("100", bad, ""));
        EXPECT_EQ(h.message,
                  "height is not given in px: '" + bad + "' in '" + h.fileName + "', line 2, element 'svg'");
    }
    // These hold no foreign character but do not form a number, so they get the other message.
    for (const std::string bad : {"", ".", "1..2", "1.2.3"}) {
        const LoadError w = loadError(svgDocument(bad, "100", ""));
        EXPECT_EQ(w.message, "attribute 'width' is '" + bad + "' but a number was expected in '" +
                                 w.fileName + "', line 2, element 'svg'");
    }
    // Sixty nines would still be finite as a double, yet such a size must be refused. Only the
    // start of the quoted value is compared.
    const LoadError big = loadError(svgDocument("100", std::string(60, '9'), ""));
    EXPECT_NE(big.message.find("attribute 'height' is '999"), std::string::npos) << big.message;
}

TEST(SVGLoader, UnreadableDocumentsNameTheFile) {
    // Built by hand because loadError would first create the file that has to be absent.
    const LoadError missing{thrown([] {
                                SVGFile svg;
                                SVGLoader::load(File("/nonexistent/plan.svg"), &svg);
                            }),
                            "/nonexistent/plan.svg"};
    EXPECT_EQ(missing.message, "error while loading file '/nonexistent/plan.svg'");

    const LoadError notXml = loadError("<svg width=\"1\"");
    // What follows the prefix is the XML parser's own description, so it is not compared.
    EXPECT_EQ(
        notXml.message.rfind("error while loading file '" + notXml.fileName + "': not readable as XML: ", 0),
        0u)
        << notXml.message;

    // Well-formed XML with both size attributes present, so the name of the root element is the
    // only reason left to refuse it.
    const LoadError noRoot = loadError("<?xml version=\"1.0\"?><html width=\"1\" height=\"1\"/>");
    EXPECT_EQ(noRoot.message,
              "error while loading file '" + noRoot.fileName + "': it has no root element 'svg'");
}

// The documents are written out in full because each must lack exactly one required attribute.
TEST(SVGLoader, MissingAttributesNameFileLineElementAndAttribute) {
    const std::string head = "<?xml version=\"1.0\"?>\n<svg xmlns:inkscape=\"x\" ";
    struct Case {
        std::string document;
        std::string attribute;
        std::string element;
        int line;
    };
    // A label is required of a top-level group; the nested group without one in an earlier test
    // loads as a plain composite.
    const std::vector<Case> cases = {
        {head + "height=\"1\"/>", "width", "svg", 2},
        {head + "width=\"1\"/>", "height", "svg", 2},
        {head + "width=\"1\" height=\"1\">\n<g><path style=\"\" d=\"\"/></g></svg>", "inkscape:label", "g",
         3},
        {head + "width=\"1\" height=\"1\">\n<g inkscape:label=\"a\">\n<path style=\"\"/></g></svg>", "d",
         "path", 4},
        {head + "width=\"1\" height=\"1\">\n<g inkscape:label=\"a\"><text y=\"1\"/></g></svg>", "x", "text",
         3},
        {head + "width=\"1\" height=\"1\">\n<g inkscape:label=\"a\"><text x=\"1\"/></g></svg>", "y", "text",
         3},
    };
    for (const Case& c : cases) {
        const LoadError e = loadError(c.document);
        EXPECT_EQ(e.message, "attribute '" + c.attribute + "' is missing in '" + e.fileName + "', line " +
                                 std::to_string(c.line) + ", element '" + c.element + "'");
    }
}

TEST(SVGLoader, TextAnchorsMustBeNumbers) {
    // Includes spellings that strtod would accept, namely nan, inf and 0x10, and numbers followed
    // by other text. 1e99 is refused for an anchor although it is finite as a double.
    for (const auto& [x, y, attr] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"abc", "1", "x"},
                                                                        {"1", "", "y"},
                                                                        {"1", "1e99", "y"},
                                                                        {"12abc", "1", "x"},
                                                                        {"nan", "1", "x"},
                                                                        {"1", "inf", "y"},
                                                                        {"-inf", "1", "x"},
                                                                        {"0x10", "1", "x"},
                                                                        {"1 2", "1", "x"},
                                                                        {"1", "1e", "y"},
                                                                        {"1", "+-1", "y"}}) {
        const LoadError e = loadError(svgDocument("10", "10", svgLayer("l", svgText(x, y, "1"))));
        // Picks the value of the attribute under test; the other one is a valid number, so it
        // cannot cause the error.
        const std::string text = attr == "x" ? x : y;
        EXPECT_EQ(e.message, "attribute '" + attr + "' is '" + text + "' but a number was expected in '" +
                                 e.fileName + "', line 3, element 'text'");
    }
}

TEST(SVGLoader, TextAnchorsTakeEveryFormOfAnSvgNumber) {
    // Blanks around the number are allowed here, unlike in the drawing's width and height, and
    // digits may be missing on one side of the dot.
    for (const auto& [text, value] : std::vector<std::pair<std::string, double>>{
             {" 12 ", 12}, {"-5", -5}, {"+.5", 0.5}, {"1e2", 100}, {"2.", 2}, {"\n7\t", 7}}) {
        SVGFile svg;
        loadBody(svg, svgLayer("l", svgText(text, "0", "1")));
        EXPECT_DOUBLE_EQ(onlyText(svg).getPosition().x, value) << text;
    }
}

// Null must be refused before anything is stored, so the list of children is still empty after the
// throw.
TEST(SVGComposite, RejectsNullChildren) {
    SVGComposite c;
    EXPECT_EQ(thrown([&] { c.addChild(nullptr); }), "child must not be nullptr!");
    EXPECT_TRUE(c.getChilds().empty());
}
