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
    const TempSvg file(svgDocument(width, height, body));
    SVGLoader::load(File(file.getPath()), &svg);
}

// What a call throws as text; the loader throws strings and C strings.
// Loads body from a file and returns the error together with the file name.
struct LoadError {
    std::string message;
    std::string fileName;
};
LoadError loadError(const std::string& document) {
    const TempSvg file(document);
    SVGFile svg;
    return {thrown([&] { SVGLoader::load(File(file.getPath()), &svg); }), file.getPath()};
}

const SVGPath& onlyPath(const SVGFile& svg) {
    const auto& layers = svg.getLayers()->getChilds();
    EXPECT_EQ(layers.size(), 1u);
    const auto& childs = static_cast<const SVGLayer&>(*layers.at(0)).getChilds();
    EXPECT_EQ(childs.size(), 1u);
    EXPECT_EQ(childs.at(0)->getType(), PATH);
    return static_cast<const SVGPath&>(*childs.at(0));
}

// The vertices of a polyline: first point of the first line, then every end point.
std::vector<XY> vertices(const SVGPath& p) {
    std::vector<XY> v;
    for (const Line& l : p.getLines()) {
        if (v.empty()) v.push_back({l.p1.x, l.p1.y});
        EXPECT_DOUBLE_EQ(l.p1.x, v.back().x);
        EXPECT_DOUBLE_EQ(l.p1.y, v.back().y);
        v.push_back({l.p2.x, l.p2.y});
    }
    return v;
}

void expectVertices(const std::vector<XY>& got, const std::vector<XY>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << what << " vertex " << i;
        EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << what << " vertex " << i;
    }
}

const SVGText& onlyText(const SVGFile& svg) {
    const auto& childs = static_cast<const SVGLayer&>(*svg.getLayers()->getChilds().at(0)).getChilds();
    EXPECT_EQ(childs.size(), 1u);
    EXPECT_EQ(childs.at(0)->getType(), TEXT);
    return static_cast<const SVGText&>(*childs.at(0));
}

} // namespace

TEST(SVGLoader, PathDataFollowsTheFirstCommandLetterOnly) {
    struct Case {
        std::string d;
        std::vector<XY> vertices;
    };
    const std::vector<Case> cases = {
        // relative: each pair moves the current point, y mirrored; "z" adds no closing line
        {"m 10,20 30,0 0,40 z", {{10, 80}, {40, 80}, {40, 40}}},
        // absolute, and "L" does not switch the mode
        {"M 10,20 L 40,20", {{10, 80}, {40, 80}}},
        {"M 10,20 l 40,20", {{10, 80}, {40, 80}}},
        {"M 10,20", {}},
        // lone numbers of h and v are skipped
        {"m 10,20 h 30", {}},
        {"m 10,20 h 30 v 5 20,0", {{10, 80}, {30, 80}}},
        // curve control points become vertices, empty tokens from double spaces are skipped
        {"M 0,0 C 10,0  20,10 30,30", {{0, 100}, {10, 100}, {20, 90}, {30, 70}}},
        // a relative path keeps moving after a later upper-case letter
        {"m 1,1 L 1,1", {{1, 99}, {2, 98}}},
        // pairs with a third number read x and the first number after the comma
        {"M 10,20,30 40,50", {{10, 80}, {40, 50}}},
        // any other first letter leaves every vertex at the mirrored origin
        {"L 10,20 30,40", {{0, 100}, {0, 100}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SVGFile svg;
        loadBody(svg, svgLayer("floor_0", svgPath(c.d)));
        expectVertices(vertices(onlyPath(svg)), c.vertices, c.d);
    }
}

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

TEST(SVGLoader, ElementAndLayerTranslationsAddUp) {
    const std::string content = svgPath("M 10,20 40,20", "transform=\"translate(5,-7)\"") +
                                svgText("10", "20", "1", "transform=\"translate(5,-7)\"");
    SVGFile own;
    loadBody(own, svgLayer("l", content));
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

TEST(SVGLoader, TranslateWithoutCommaShiftsAlongXOnly) {
    struct Case {
        std::string transform;
        XY shift;
    };
    const std::vector<Case> cases = {
        {"translate(10)", {10, 0}}, {"translate(10 20)", {10, 0}}, {"translate(3, 4)", {3, -4}},
        {"translate(3,4", {3, -4}}, {"translate(a,b)", {0, 0}},    {"translate(-2.5,1e1)", {-2.5, -10}},
    };
    for (const Case& c : cases) {
        SVGFile svg;
        loadBody(svg, svgLayer("l", svgText("0", "0", "1", "transform=\"" + c.transform + "\"")));
        EXPECT_DOUBLE_EQ(onlyText(svg).getPosition().x, c.shift.x) << c.transform;
        EXPECT_DOUBLE_EQ(onlyText(svg).getPosition().y, 100 + c.shift.y) << c.transform;
    }
}

TEST(SVGLoader, TransformsOtherThanTranslateAreRejected) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"rotate(90)", svgLayer("l", svgPath("M 0,0 1,1", "transform=\"rotate(90)\""))},
        {"matrix(1,0,0,1,0,0)", svgLayer("l", svgText("0", "0", "1", "transform=\"matrix(1,0,0,1,0,0)\""))},
        {"scale(2)", svgLayer("l", svgPath("M 0,0 1,1"), "transform=\"scale(2)\"")},
    };
    for (const auto& [transform, body] : cases) {
        const LoadError e = loadError(svgDocument("200", "100", body));
        EXPECT_EQ(e.message.rfind("unsupported transform type: " + transform + " in '" + e.fileName + "'", 0),
                  0u)
            << e.message;
    }
}

TEST(SVGLoader, OnlyTopLevelGroupsWithChildrenBecomeLayers) {
    SVGFile svg;
    loadBody(svg, svgLayer("a", svgPath("M 0,0 1,1") +
                                    svgLayer("nested", svgPath("M 0,0 5,5") + svgText("1", "1", "3")) +
                                    "<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>") +
                      svgLayer("empty", "") + svgLayer("blank", "\n  ") + "<rect x=\"0\" y=\"0\"/>" +
                      svgLayer("a", svgText("1", "1", "second")) + svgLayer("b", svgText("1", "1", "b")));
    const SVGComposite* layers = svg.getLayers();
    ASSERT_EQ(layers->getChilds().size(), 3u);

    const SVGLayer* a = layers->getContainedLayerNamed("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, layers->getChilds()[0].get());
    ASSERT_EQ(a->getChilds().size(), 1u);
    EXPECT_EQ(a->getChilds()[0]->getType(), PATH);

    const auto* second = static_cast<const SVGLayer*>(layers->getChilds()[1].get());
    EXPECT_EQ(second->getName(), "a");
    EXPECT_EQ(static_cast<const SVGText&>(*second->getChilds().at(0)).getText(), "second");

    EXPECT_EQ(layers->getContainedLayerNamed("empty"), nullptr);
    EXPECT_EQ(layers->getContainedLayerNamed("blank"), nullptr);
    EXPECT_EQ(layers->getContainedLayerNamed("nested"), nullptr);
    EXPECT_EQ(layers->getContainedLayerNamed("B"), nullptr);
    EXPECT_NE(layers->getContainedLayerNamed("b"), nullptr);
}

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

TEST(SVGLoader, StrokeSetsTheLineColour) {
    SVGFile svg;
    loadBody(
        svg,
        svgLayer("l", "<path style=\"fill:none;stroke:#ff0000;stroke-width:1px;opacity\" d=\"M 0,0 1,1\"/>"));
    const Color& c = onlyPath(svg).getLineColor();
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0);

    const LoadError e =
        loadError(svgDocument("10", "10", svgLayer("l", "<path style=\"stroke:none\" d=\"M 0,0 1,1\"/>")));
    EXPECT_EQ(e.message, "stroke colour 'none' is not of the form #RRGGBB in '" + e.fileName +
                             "', line 3, element 'path'");
}

TEST(SVGLoader, SizesMustBePlainNumbers) {
    for (const std::string bad : {"99.5px", "297mm", "100%", "-5", "1e3", " 5"}) {
        const LoadError w = loadError(svgDocument(bad, "100", ""));
        EXPECT_EQ(w.message,
                  "width is not given in px: '" + bad + "' in '" + w.fileName + "', line 2, element 'svg'");
        const LoadError h = loadError(svgDocument("100", bad, ""));
        EXPECT_EQ(h.message,
                  "height is not given in px: '" + bad + "' in '" + h.fileName + "', line 2, element 'svg'");
    }
    for (const std::string bad : {"", "."}) {
        const LoadError w = loadError(svgDocument(bad, "100", ""));
        EXPECT_EQ(w.message, "attribute 'width' is '" + bad + "' but a number was expected in '" +
                                 w.fileName + "', line 2, element 'svg'");
    }
    const LoadError big = loadError(svgDocument("100", std::string(60, '9'), ""));
    EXPECT_NE(big.message.find("attribute 'height' is '999"), std::string::npos) << big.message;
}

TEST(SVGLoader, UnreadableDocumentsNameTheFile) {
    const LoadError missing{thrown([] {
                                SVGFile svg;
                                SVGLoader::load(File("/nonexistent/plan.svg"), &svg);
                            }),
                            "/nonexistent/plan.svg"};
    EXPECT_EQ(missing.message, "error while loading file '/nonexistent/plan.svg'");

    const LoadError notXml = loadError("<svg width=\"1\"");
    EXPECT_EQ(
        notXml.message.rfind("error while loading file '" + notXml.fileName + "': not readable as XML: ", 0),
        0u)
        << notXml.message;

    const LoadError noRoot = loadError("<?xml version=\"1.0\"?><html width=\"1\" height=\"1\"/>");
    EXPECT_EQ(noRoot.message,
              "error while loading file '" + noRoot.fileName + "': it has no root element 'svg'");
}

TEST(SVGLoader, MissingAttributesNameFileLineElementAndAttribute) {
    const std::string head = "<?xml version=\"1.0\"?>\n<svg xmlns:inkscape=\"x\" ";
    struct Case {
        std::string document;
        std::string attribute;
        std::string element;
        int line;
    };
    const std::vector<Case> cases = {
        {head + "height=\"1\"/>", "width", "svg", 2},
        {head + "width=\"1\"/>", "height", "svg", 2},
        {head + "width=\"1\" height=\"1\">\n<g><path style=\"\" d=\"\"/></g></svg>", "inkscape:label", "g",
         3},
        {head + "width=\"1\" height=\"1\">\n<g inkscape:label=\"a\">\n<path style=\"\"/></g></svg>", "d",
         "path", 4},
        {head + "width=\"1\" height=\"1\">\n<g inkscape:label=\"a\">\n<path d=\"\"/></g></svg>", "style",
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
    for (const auto& [x, y, attr] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"abc", "1", "x"}, {"1", "", "y"}, {"1", "1e99", "y"}}) {
        const LoadError e = loadError(svgDocument("10", "10", svgLayer("l", svgText(x, y, "1"))));
        const std::string text = attr == "x" ? x : y;
        EXPECT_EQ(e.message, "attribute '" + attr + "' is '" + text + "' but a number was expected in '" +
                                 e.fileName + "', line 3, element 'text'");
    }
}

TEST(SVGComposite, RejectsNullChildren) {
    SVGComposite c;
    EXPECT_EQ(thrown([&] { c.addChild(nullptr); }), "child must not be nullptr!");
    EXPECT_TRUE(c.getChilds().empty());
}
