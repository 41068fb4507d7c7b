/*
 * Runs the building reader against a prepared drawing and against small SVG documents put together
 * by the tests. building() joins layers into one document, TempSvg holds it as a file, and
 * Helper::getFloors() turns the file into floors, stairs and waypoints or throws a message that
 * the tests compare in full. Coordinates are compared for equality, so floorScaled() and
 * waypointScaled() repeat the rounding of the two readers. The calls without a path take the
 * drawing set by a UsingDrawing object and must run while that object is alive.
 */
#include "app/building/Helper.h"
#include "tests/support/BundledSite.h"
#include "tests/support/TempSvg.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string FIXTURE = std::string(ORVEL_SOURCE_DIR) + "/tests/fixtures/building.svg";

// Four storeys, three staircases between neighbouring storeys and seven waypoint layers. The
// ending "_5" marks a layer half-way up: ground_truth_1_5 lies between storeys 1 and 2.
const std::vector<std::string> LABELS = {
    "floor_0",          "floor_1",        "floor_2",          "floor_3",          "staircase_0_1",
    "staircase_1_2",    "staircase_2_3",  "ground_truth_0",   "ground_truth_0_5", "ground_truth_1",
    "ground_truth_1_5", "ground_truth_2", "ground_truth_2_5", "ground_truth_3",
};

// A building of height 100 with every layer holding one path unless content
// names something else for it; a label mapped to "" is left out.
std::string building(const std::map<std::string, std::string>& content) {
    // Only names in LABELS are looked up, so a misspelled key in `content` is ignored and its
    // layer silently keeps the default path.
    std::string body;
    for (const std::string& label : LABELS) {
        const auto it = content.find(label);
        if (it == content.end()) {
            body += svgLayer(label, svgPath("M 0,0 10,0 10,10"));
        } else if (!it->second.empty()) {
            // A label mapped to "" takes neither branch: the layer element itself is absent, which
            // differs from a layer without content.
            body += svgLayer(label, it->second);
        }
    }
    return svgDocument("200", "100", body);
}

// The factory's scale is single precision, the waypoint readers' double.
const double FLOOR_SCALE = static_cast<float>(2.822222);
// FLOOR_SCALE was rounded to float before it became a double again, so the product is rounded
// twice. Using 2.822222 directly could differ in the last bit and break the equality checks.
float floorScaled(const double v) {
    return static_cast<float>(FLOOR_SCALE * v);
}
float waypointScaled(const double v) {
    return static_cast<float>(2.822222 * v);
}

// The end points are compared in drawing order, so the expected values must run in the direction
// in which the outline was drawn.
void expectWall(const Line2& l, double x1, double y1, double x2, double y2) {
    EXPECT_EQ(l.p1, Point2(floorScaled(x1), floorScaled(y1)));
    EXPECT_EQ(l.p2, Point2(floorScaled(x2), floorScaled(y2)));
}

} // namespace

TEST(Helper, StoreyHeights) {
    const std::vector<std::pair<int, int>> heights = {{0, 0}, {1, 380}, {2, 720}, {3, 1060}};
    // The steps between storeys are uneven: 380 cm from 0 to 1, then 340 cm to 2 and to 3.
    for (const auto& [nr, cm] : heights) EXPECT_EQ(Helper::getHeight(nr), cm) << nr;
    // The numbers next to the range 0 to 3 must throw rather than be clamped to a storey.
    for (const int nr : {4, -1}) EXPECT_EQ(thrown([&] { Helper::getHeight(nr); }), "error") << nr;
}

TEST(Helper, AlignRoundsTowardZeroToTheGridSpacing) {
    // The spacing is 20: 379 / 20 leaves 18 whole steps, so 360. Rounding toward zero shows at
    // -30, which becomes -20 where rounding down would give -40.
    const std::vector<std::pair<int, int>> cases = {{379, 360}, {380, 380}, {-30, -20},
                                                    {19, 0},    {0, 0},     {1060, 1060}};
    for (const auto& [val, want] : cases) EXPECT_EQ(Helper::align(val), want) << val;
}

// The bundled site counts 350 cm per storey from its lowest up to its top
// storey, which reaches up without bound.
TEST(Helper, FloorNumberOfAHeightTruncatesTowardZero) {
    // The number is z / 350 with its fraction dropped: 890 / 350 = 2.54 gives 2, and -100 / 350 =
    // -0.29 gives 0, not -1. 1400 / 350 = 4 is past the top storey and stays 3.
    const std::vector<std::pair<float, int>> cases = {{349, 0},     {350, 1},  {1060, 3}, {699.99f, 1},
                                                      {700, 2},     {-100, 0}, {1400, 3}, {890, 2},
                                                      {1049.9f, 2}, {1050, 3}};
    for (const auto& [z, want] : cases) EXPECT_EQ(Helper::getFloorNrFloat(z), want) << z;
}

TEST(Helper, NewRecordHasTheStoreyHeightsAndNothingElse) {
    const Helper::VordaFloors floors;
    EXPECT_FLOAT_EQ(floors.h0().cm(), 0);
    EXPECT_FLOAT_EQ(floors.h1().cm(), 380);
    EXPECT_FLOAT_EQ(floors.h2().cm(), 720);
    EXPECT_FLOAT_EQ(floors.h3().cm(), 1060);
    EXPECT_TRUE(floors.f0().getObstacles().empty());
    EXPECT_TRUE(floors.s23().empty());
    EXPECT_TRUE(floors.gtwp.empty());
}

TEST(Helper, ReadsTheWholeBuilding) {
    const Helper::VordaFloors floors = Helper::getFloors(FIXTURE);

    // "z" closes the outline; the layer translation of floor_3 moves it up
    ASSERT_EQ(floors.f0().getObstacles().size(), 4u);
    // Wall 3 is the one that "z" adds: it leads from the last point (10,290) back to the first
    // point (10,10).
    expectWall(floors.f0().getObstacles()[0], 10, 10, 390, 10);
    expectWall(floors.f0().getObstacles()[2], 390, 290, 10, 290);
    expectWall(floors.f0().getObstacles()[3], 10, 290, 10, 10);
    ASSERT_EQ(floors.f1().getObstacles().size(), 2u);
    expectWall(floors.f1().getObstacles()[1], 390, 10, 390, 290);
    ASSERT_EQ(floors.f2().getObstacles().size(), 1u);
    ASSERT_EQ(floors.f3().getObstacles().size(), 1u);
    expectWall(floors.f3().getObstacles()[0], 10, 20, 390, 20);
    for (const Floor* f : {&floors.f0(), &floors.f1(), &floors.f2(), &floors.f3()}) {
        // The expected size is 400 by 300 although the walls checked here end at 390 and 290, so
        // the extent must not be derived from the walls.
        EXPECT_EQ(f->getWidth_cm(), floorScaled(400));
        EXPECT_EQ(f->getDepth_cm(), floorScaled(300));
    }

    ASSERT_EQ(floors.s01().size(), 1u);
    expectWall(floors.s01()[0].start, 100, 100, 120, 100);
    // The direction is the difference of two coordinates that were already scaled and rounded.
    // floorScaled(50) might differ from it in the last bit.
    EXPECT_EQ(floors.s01()[0].dir, Point2(0, floorScaled(150) - floorScaled(100)));
    ASSERT_EQ(floors.s12().size(), 2u);
    expectWall(floors.s12()[1].start, 200, 100, 220, 100);
    EXPECT_EQ(floors.s12()[1].dir, Point2(floorScaled(240) - floorScaled(220), 0));
    ASSERT_EQ(floors.s23().size(), 1u);

    EXPECT_FLOAT_EQ(floors.h3().cm(), 1060);

    // x and y are in drawing units and get scaled in the check, while z is already in cm. Id 215
    // lies between storeys 1 and 2, so its z is (380 + 720) / 2 = 550.
    struct Waypoint {
        int id;
        double x, y;
        float z;
    };
    // one or two per layer; half-way layers stand at the halved sum of their storeys
    const std::vector<Waypoint> want = {
        {0, 50, 50, 0},      {1, 60, 50, 0},       {255, 110, 120, 190},
        {12, 100, 200, 380}, {215, 210, 120, 550}, {20, 155, 205, 720},
        {21, 165, 205, 720}, {29, 310, 120, 890},  {30, 200, 250, 1060},
    };
    // Equal sizes together with the lookup of each wanted id rule out extra waypoints.
    ASSERT_EQ(floors.gtwp.size(), want.size());
    for (const Waypoint& w : want) {
        ASSERT_EQ(floors.gtwp.count(w.id), 1u) << w.id;
        EXPECT_EQ(floors.gtwp.at(w.id), Point3(waypointScaled(w.x), waypointScaled(w.y), w.z)) << w.id;
    }
}

TEST(Helper, ReadsTheDrawingOfTheSiteByDefault) {
    EXPECT_EQ(SiteFile::read("./measurements/bergwerk/site.toml").drawing,
              "./measurements/bergwerk/plan.svg");
    EXPECT_EQ(MiscSettings::floorplanPlot, "./measurements/bergwerk/plan_plots.svg");

    {
        const UsingDrawing fixture(FIXTURE);
        const Helper::VordaFloors floors = Helper::getFloors();
        // Nine is the number of waypoints that the test of the whole building expects from the
        // same fixture, so the call without a path did read it.
        EXPECT_EQ(floors.gtwp.size(), 9u);
    }

    std::string error;
    {
        const UsingDrawing missing("/nonexistent/plan.svg");
        // The call has to happen inside this block, while `missing` sets the drawing; only the
        // message is carried out and compared afterwards.
        error = thrown([] { Helper::getFloors(); });
    }
    EXPECT_EQ(error, "error while loading file '/nonexistent/plan.svg'");
}

TEST(Helper, WaypointIdOnTwoLayersNamesBothLayers) {
    // Id 12 is placed once on each of two layers, while 13 occurs once and must not be reported.
    // The message names the lower layer first.
    const TempSvg file(building({{"ground_truth_1", svgText("1", "1", "12") + svgText("2", "2", "13")},
                                 {"ground_truth_1_5", svgText("5", "5", "12")}}));
    EXPECT_EQ(thrown([&] { Helper::getFloors(file.getPath()); }),
              "waypoint id 12 is on layer 'ground_truth_1' and on layer 'ground_truth_1_5' in '" +
                  file.getPath() + "'");
}

// One layer of each kind is left out in turn. The comparison is exact and includes the capitals:
// floors and staircases report "SVG", waypoint layers report "svg".
TEST(Helper, MissingLayersAreNamed) {
    {
        const TempSvg file(building({{"floor_2", ""}}));
        EXPECT_EQ(thrown([&] { Helper::getFloors(file.getPath()); }),
                  "SVG has no layer named 'floor_2' in '" + file.getPath() + "'");
    }
    {
        const TempSvg file(building({{"staircase_2_3", ""}}));
        EXPECT_EQ(thrown([&] { Helper::getFloors(file.getPath()); }),
                  "SVG has no layer named 'staircase_2_3' in '" + file.getPath() + "'");
    }
    {
        const TempSvg file(building({{"ground_truth_2_5", ""}}));
        EXPECT_EQ(thrown([&] { Helper::getFloors(file.getPath()); }),
                  "svg has no layer named 'ground_truth_2_5' in '" + file.getPath() + "'");
    }
}
