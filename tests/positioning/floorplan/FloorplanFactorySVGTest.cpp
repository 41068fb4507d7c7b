/*
 * Checks the geometry the factory makes of a drawing and how it reports layers it cannot give.
 * Points pass through the element's transform, then y is turned over against the drawing's height,
 * then the scale is applied; the expected numbers follow that order. Layers are looked up by label
 * in the loaded factory, and a floor takes walls from a layer where stairs take a start edge and
 * flights.
 */
#include "positioning/floorplan/FloorplanFactorySVG.h"
#include "Orvel/fs/File.h"
#include "tests/support/TempSvg.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A drawing of 100 x 400 units; in loaded coordinates y = 400 - SVG y.
std::string drawing(const std::string& body) {
    return svgDocument("100", "400", body);
}

// Compares the ends in order, so a wall with its ends swapped fails.
void expectLine(const Line2& l, const Line2& want) {
    EXPECT_FLOAT_EQ(l.p1.x, want.p1.x);
    EXPECT_FLOAT_EQ(l.p1.y, want.p1.y);
    EXPECT_FLOAT_EQ(l.p2.x, want.p2.x);
    EXPECT_FLOAT_EQ(l.p2.y, want.p2.y);
}

// Reports a kind that neither loadFloor nor loadStairs accepts, to reach their error branch
// without a drawing.
class LineElement : public Orvel::SVGElement {
public:
    SVGElementType getType() const override { return LINE; }
};

} // namespace

TEST(FloorplanFactorySVG, FloorPathsBecomeScaledWalls) {
    const TempSvg file(
        drawing(svgLayer("floor_0", svgPath("M 10,380 30,380") + svgText("5", "5", "label") +
                                        svgPath("m 0,0 10,0 0,-10", "transform=\"translate(1,2)\"")) +
                svgLayer("texts", svgText("1", "1", "a") + svgText("2", "2", "b"))));
    const FloorplanFactorySVG factory(file.getPath(), 2);

    const Floor floor = factory.getFloor("floor_0");
    ASSERT_EQ(floor.getObstacles().size(), 3u);
    // SVG (10,380) turns into (10,20) and, scaled by 2, into (20,40).
    expectLine(floor.getObstacles()[0], Line2(20, 40, 60, 40));
    // The translation moves the start to (1,2), which loads as (1,398) and scales to (2,796). The
    // step of -10 in SVG y goes up, to 408 and so 816.
    expectLine(floor.getObstacles()[1], Line2(2, 796, 22, 796));
    expectLine(floor.getObstacles()[2], Line2(22, 796, 22, 816));

    // A layer holding only texts is a floor without walls, not an error, unlike a layer holding
    // nothing.
    EXPECT_TRUE(factory.getFloor("texts").getObstacles().empty());
}

TEST(FloorplanFactorySVG, EveryFloorHasTheExtentOfTheDrawing) {
    const TempSvg file(svgDocument(
        "100", "50", svgLayer("a", svgPath("M 0,0 1,1")) + svgLayer("b", svgText("0", "0", "1"))));
    const float scaling = 2.822222f;
    const FloorplanFactorySVG factory(file.getPath(), scaling);
    for (const std::string layer : {"a", "b"}) {
        const Floor floor = factory.getFloor(layer);
        // The comparison is exact, so the expected value starts from the float factor widened to
        // double, not from the decimal 2.822222.
        EXPECT_EQ(floor.getWidth_cm(), static_cast<float>(100 * static_cast<double>(scaling))) << layer;
        EXPECT_EQ(floor.getDepth_cm(), static_cast<float>(50 * static_cast<double>(scaling))) << layer;
    }
    EXPECT_EQ(Floor().getWidth_cm(), 0);
}

TEST(FloorplanFactorySVG, FirstSegmentOfAStairPathIsTheStartEdgeOfEveryFlight) {
    // loaded points: (0,0) (100,0) (100,300) and (0,0) (100,0) (100,300) (150,350)
    const TempSvg file(drawing(svgLayer("staircase_0_1",
                                        svgPath("M 0,400 100,400 100,100") +
                                            svgPath("m 0,400 100,0 0,-300 50,-50") + svgPath("M 0,0 5,5"),
                                        "transform=\"translate(10,0)\"") +
                               svgLayer("staircase_1_2", svgText("0", "0", "only text"))));
    const FloorplanFactorySVG factory(file.getPath(), 1);

    const Stairs stairs = factory.getStairs("staircase_0_1");
    // The first path gives one flight, the second two, and the third none, as it has only a start
    // edge.
    ASSERT_EQ(stairs.size(), 3u);
    const Line2 start(10, 0, 110, 0);
    expectLine(stairs[0].start, start);
    EXPECT_EQ(stairs[0].dir, Point2(0, 300));
    expectLine(stairs[1].start, start);
    EXPECT_EQ(stairs[1].dir, Point2(0, 300));
    // The third flight goes on from (110,300) to (160,350), yet its start is still the path's
    // first segment; only dir differs.
    expectLine(stairs[2].start, start);
    EXPECT_EQ(stairs[2].dir, Point2(50, 50));

    EXPECT_TRUE(factory.getStairs("staircase_1_2").empty());
}

TEST(FloorplanFactorySVG, StairsAreScaled) {
    const TempSvg file(drawing(svgLayer("s", svgPath("M 0,400 100,400 100,100"))));
    const Stairs stairs = FloorplanFactorySVG(file.getPath(), 2).getStairs("s");
    ASSERT_EQ(stairs.size(), 1u);
    expectLine(stairs[0].start, Line2(0, 0, 200, 0));
    EXPECT_EQ(stairs[0].dir, Point2(0, 600));
}

TEST(FloorplanFactorySVG, MissingOrEmptyLayersNameTheLabelAndTheFile) {
    const TempSvg file(drawing(svgLayer("floor_0", svgPath("M 0,0 1,1")) + svgLayer("floor_1", "") +
                               "<g inkscape:label=\"floor_2\">" + svgLayer("floor_3", svgPath("M 0,0 1,1")) +
                               "</g>"));
    const FloorplanFactorySVG factory(file.getPath(), 1);
    // Labels must match exactly, in case and in trailing spaces. floor_1 is in the drawing but
    // holds nothing, and is reported just like a missing one.
    for (const std::string label : {"floor_1", "Floor_0", "floor_0 "}) {
        const std::string want = "SVG has no layer named '" + label + "' in '" + file.getPath() + "'";
        EXPECT_EQ(thrown([&] { factory.getFloor(label); }), want);
        EXPECT_EQ(thrown([&] { factory.getStairs(label); }), want);
    }
    // A layer put inside another one is named with the layer holding it,
    // whose walls it adds to.
    const std::string nested =
        "SVG has no layer named 'floor_3' in '" + file.getPath() +
        "'; a group of that label is nested inside the layer at line 5 ('floor_2'), but "
        "the building's layers must be top-level groups";
    EXPECT_EQ(thrown([&] { factory.getFloor("floor_3"); }), nested);
    EXPECT_EQ(thrown([&] { factory.getStairs("floor_3"); }), nested);
    EXPECT_EQ(factory.getFloor("floor_2").getObstacles().size(), 1u);
}

TEST(FloorplanFactorySVG, ElementsOfAnUnknownKindAreRejected) {
    const TempSvg file(drawing(""));
    const FloorplanFactorySVG factory(file.getPath(), 1);
    // The layer is built by hand and passed straight to the loaders; the empty drawing only serves
    // to get a factory.
    Orvel::SVGComposite layer;
    layer.addChild(std::make_unique<LineElement>());
    Floor floor;
    Stairs stairs;
    EXPECT_EQ(thrown([&] { factory.loadFloor(&layer, floor); }), "should not happen!");
    EXPECT_EQ(thrown([&] { factory.loadStairs(&layer, stairs); }), "should not happen!");
}

// The name given is relative, while the message holds it behind the working directory.
TEST(FloorplanFactorySVG, LoaderErrorsSurfaceWithTheAbsoluteName) {
    EXPECT_EQ(thrown([] { FloorplanFactorySVG("no/such/plan.svg", 1); }),
              "error while loading file '" + Orvel::File::getWorkingDir() + "/no/such/plan.svg'");
}
