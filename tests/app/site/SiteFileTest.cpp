/*
 * Tests the way from a site file to a usable building. SiteFile::read parses the site text and its
 * survey, SiteDrawing::check then compares the result with the drawing and updates it, and
 * Site::use makes it the site that Helper, the grid and Settings answer from. That loaded site is
 * shared by the whole process, so the order of tests matters: the first one needs that none is
 * loaded, and tests that load one put back an earlier one. The bad inputs are made by replacing
 * single lines of a small sound site, which keeps the line numbers in the expected messages
 * predictable.
 */
#include "app/site/SiteFile.h"
#include "app/building/SiteDrawing.h"

#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/radio/Settings.h"
#include "positioning/grid/Grid.h"
#include "tests/app/site/SiteTestFiles.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sitetest::SiteFolder;

// `text` with line `nr` (1-based) replaced by `line`; an empty `line` removes it.
std::string withLine(const std::string& text, const int nr, const std::string& line) {
    std::string out;
    size_t pos = 0;
    // Counts on the last line ending in a newline too: pos then lands on text.size() and the loop
    // stops.
    for (int i = 1; pos < text.size(); ++i) {
        const size_t end = text.find('\n', pos);
        const std::string current = text.substr(pos, end - pos);
        if (i != nr) {
            out += current + "\n";
        } else if (!line.empty()) {
            out += line + "\n";
        }
        pos = end + 1;
    }
    return out;
}

// The site read and checked against its drawing, as the program loads it.
Site loaded(const SiteFolder& f) {
    // The site is a local copy because check changes it, for example its drawing path, and the
    // changed site is what the tests want to see.
    Site s = SiteFile::read(f.site);
    SiteDrawing::check(s, s.drawing);
    return s;
}

// Restores the site that was loaded before.
class KeepsSite {
public:
    // Asks first whether a site is loaded, because Site::current() throws without one. The site is
    // kept as a copy, since Site::use will replace the current one.
    KeepsSite() : had(Site::loaded()) {
        if (had) saved = Site::current();
    }
    // With no site before, nothing is put back and the site the test loaded stays in use, so a
    // test that needs the unloaded state has to run earlier.
    ~KeepsSite() {
        if (had) Site::use(saved);
    }

private:
    bool had;
    Site saved;
};

} // namespace

// First in this file, before any test loads a site: nothing that reads the
// building answers with an empty one.
TEST(SiteFile, BeforeAnySiteIsLoadedTheBuildingIsAnError) {
    // Stops here if a site is already loaded, since none of the calls below would then throw.
    ASSERT_FALSE(Site::loaded());
    const std::string says =
        "no site is loaded: the building (drawing, storeys, survey, walks) comes from a site "
        "file, which the program reads (--site FILE) before anything reads the building";
    EXPECT_EQ(thrown([] { Site::current(); }), says);
    EXPECT_EQ(thrown([] { Helper::getFloorNrFloat(100); }), says);
    // Constructing the floors is enough to fail, as is constructing Settings below; neither waits
    // for its first lookup.
    EXPECT_EQ(thrown([] { Helper::VordaFloors floors; }), says);
    EXPECT_EQ(thrown([] { const Settings survey; }), says);
    // The shared settings object is there before any site is, so here it is the lookup that has to
    // throw.
    EXPECT_EQ(thrown([] { settings.getAP(MACAddress("00:04:96:6b:64:99")); }), says);
}

// Goes through check as well as read, because the layer names expected below depend on which
// layers the drawing has.
TEST(SiteFile, ReadsEveryKeyOfASmallSite) {
    const SiteFolder f;
    const Site s = loaded(f);
    EXPECT_EQ(s.name, "tiny");
    EXPECT_EQ(s.drawing, f.dir.getPath() + "/plan.svg");
    EXPECT_DOUBLE_EQ(s.drawingScale_cm, 10);
    EXPECT_DOUBLE_EQ(s.azimuth_deg, 40.5);
    ASSERT_EQ(s.numStoreys(), 3);
    // Storeys are indexed from the lowest up, so "G" at height 0 is storey 1. The default layer
    // names are made from this index, not from the storey's name.
    const std::vector<std::string> names = {"B", "G", "1"};
    const std::vector<int> heights = {-300, 0, 300};
    // half-way to the storey below; the lowest reaches down without bound
    const std::vector<int> lowest = {-300, -150, 150};
    // Worked through: between -300 and 0 the limit is -150, between 0 and 300 it is 150, and the
    // lowest storey carries its own height, -300.
    for (int i = 0; i < 3; ++i) {
        const SiteStorey& st = s.storeys[static_cast<size_t>(i)];
        EXPECT_EQ(st.name, names[static_cast<size_t>(i)]);
        EXPECT_EQ(st.height_cm, heights[static_cast<size_t>(i)]);
        EXPECT_EQ(st.lowest_z_cm, lowest[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(st.floorLayer, "floor_" + std::to_string(i));
        EXPECT_EQ(st.waypointLayer, "ground_truth_" + std::to_string(i));
        // the drawing has no stairs layers and one half-way layer
        EXPECT_EQ(st.stairsLayer, "");
        // The half-way layer between storeys 0 and 1 is held by the lower of the two.
        EXPECT_EQ(st.halfwayWaypointLayer, i == 0 ? "ground_truth_0_5" : "");
    }
    ASSERT_EQ(s.stairwells.size(), 1u);
    EXPECT_EQ(s.stairwells[0].lowest, 0);
    EXPECT_EQ(s.stairwells[0].highest, 2);
    // A flight is given by the edge where it begins, p1 to p2, and by run, an offset from that
    // edge and not a point: from x = 200 this flight goes 200 cm along x.
    EXPECT_EQ(s.stairwells[0].lowerFlight.start.p1, Point2(200, 200));
    EXPECT_EQ(s.stairwells[0].lowerFlight.start.p2, Point2(200, 300));
    EXPECT_EQ(s.stairwells[0].upperFlight.run, Point2(200, 0));
    EXPECT_EQ(s.startX_cm, 700);
    EXPECT_EQ(s.startY_cm, 300);
    // The site file names the start storey, while the loaded site holds its index: 1 is "G".
    EXPECT_EQ(s.startStorey, 1);
    ASSERT_EQ(s.walks.size(), 1u);
    EXPECT_EQ(s.walks[0].runName, "tiny_first");
    EXPECT_EQ(s.walks[0].folder, f.dir.getPath() + "/rec");
    EXPECT_EQ(s.walks[0].logName, "");
    // The walk names a sequence, and reading replaces the name by the waypoint ids in their order.
    // Id 4 comes second although it is the half-way waypoint, so the order is that of the walk and
    // not of the numbers.
    EXPECT_EQ(s.walks[0].ids, (std::vector<int>{1, 4, 2, 3}));
    ASSERT_EQ(s.survey.size(), 2u);
    // A survey row gives either a height or a storey name, but a record has its height in z_cm in
    // both cases, so users of the survey need not look up storeys.
    EXPECT_EQ(s.survey[0].z_cm, 0);
    EXPECT_EQ(s.survey[0].label, "hall");
    EXPECT_EQ(s.survey[1].kind, SurveyRecord::Kind::Beacon);
    EXPECT_EQ(s.survey[1].z_cm, 100);
    EXPECT_DOUBLE_EQ(s.survey[1].pathLossExponent, 1.8);
}

TEST(SiteFile, TheBundledSiteHoldsTheBundledBuilding) {
    // The path is relative, so the test has to run from the folder that holds measurements. The
    // paths expected below show that files named in the site are taken relative to the site file's
    // folder.
    const Site s = SiteFile::read("./measurements/bergwerk/site.toml");
    EXPECT_EQ(s.drawing, "./measurements/bergwerk/plan.svg");
    EXPECT_EQ(s.surveyFile, "./measurements/bergwerk/survey.csv");
    EXPECT_DOUBLE_EQ(s.drawingScale_cm, 2.822222);
    EXPECT_DOUBLE_EQ(s.azimuth_deg, 113);
    ASSERT_EQ(s.numStoreys(), 4);
    // Half-way limits would be 190, 550 and 890. The limits expected here are 350, 700 and 1050,
    // just 30, 20 and 10 cm below their floors, so a site can set its own instead of the half-way
    // default.
    const int heights[] = {0, 380, 720, 1060};
    const int lowest[] = {0, 350, 700, 1050};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.height_cm(i), heights[i]);
        EXPECT_EQ(s.storeys[static_cast<size_t>(i)].lowest_z_cm, lowest[i]);
    }
    ASSERT_EQ(s.stairwells.size(), 3u);
    EXPECT_EQ(s.stairwells[0].name, "upper-left");
    EXPECT_EQ(s.stairwells[1].name, "upper-right");
    EXPECT_EQ(s.stairwells[2].name, "lower-left");
    EXPECT_EQ(s.stairwells[1].lowerFlight.start.p1, Point2(6758, 4950));
    EXPECT_EQ(s.stairwells[1].lowerFlight.start.p2, Point2(6758, 5090));
    // A run may be negative: from the edge at x = 6758 this flight goes towards smaller x.
    EXPECT_EQ(s.stairwells[1].lowerFlight.run, Point2(-280, 0));
    EXPECT_EQ(s.stairwells[2].landing.getMax(), Point2(1820, 900));
    for (const SiteStairwell& w : s.stairwells) {
        EXPECT_EQ(w.lowest, 0);
        EXPECT_EQ(w.highest, 3);
    }
    EXPECT_EQ(s.startX_cm, 300);
    EXPECT_EQ(s.startY_cm, 300);
    EXPECT_EQ(s.startStorey, 0);
    ASSERT_EQ(s.survey.size(), 25u);
    EXPECT_EQ(s.survey.front().address, "00:04:96:6b:64:99");
    // 1060 is the height of the top storey, index 3.
    EXPECT_EQ(s.survey.front().z_cm, 1060);
    // Records keep a fixed order that this index relies on; adding a sender ahead of it in the
    // survey moves it.
    EXPECT_EQ(s.survey[23].address, "6F:5F:39:0C:51:E4");
    EXPECT_EQ(s.survey[23].z_cm, 200);
    ASSERT_EQ(s.walks.size(), 4u);
    EXPECT_EQ(s.walks[3].folder, "./measurements/bergwerk/path4/nexus/vor");
    EXPECT_EQ(s.walks[3].logName, "1454778011936.csv");
    EXPECT_EQ(s.walks[3].runName, "bergwerk_path4_nexus_simple");
    // Id 29 stands twice in a row and both entries must stay: a walk's ids are a list of visits,
    // not a set of waypoints.
    EXPECT_EQ(s.walks[0].ids, (std::vector<int>{29, 29, 28, 27, 26, 255, 25, 24, 23, 22, 21, 20}));
    EXPECT_EQ(s.sequences.size(), 8u);
}

TEST(SiteFile, ABuildingWithABasementBuildsItsGridOnItsOwnHeights) {
    // Declared before Site::use so that it holds the earlier site, and destroyed last, after the
    // grid and floors made from this test's site.
    const KeepsSite keep;
    const SiteFolder f;
    Site::use(loaded(f));

    EXPECT_EQ(Helper::getHeight(0), -300);
    EXPECT_EQ(Helper::getHeight(2), 300);
    // The valid storeys are 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(thrown([] { Helper::getHeight(3); }), "error");
    // A lower limit belongs to the storey above it: -150.5 is still storey 0, while -150 is storey
    // 1. Heights beyond either end go to the nearest storey, so -5000 gives 0 and 5000 gives 2.
    const std::vector<std::pair<float, int>> storeyOf = {{-5000, 0}, {-300, 0}, {-150.5f, 0}, {-150, 1},
                                                         {0, 1},     {149, 1},  {150, 2},     {5000, 2}};
    for (const auto& [z, nr] : storeyOf) EXPECT_EQ(Helper::getFloorNrFloat(z), nr) << z;

    const Helper::VordaFloors floors = Helper::getFloors();
    ASSERT_EQ(floors.numStoreys(), 3);
    EXPECT_EQ(floors.heights_cm(), (std::vector<float>{-300, 0, 300}));
    // Waypoint 4 lies on the half-way layer of storey 0, so its height is the middle of -300 and
    // 0.
    EXPECT_EQ(floors.gtwp.at(4).z, -150);
    // drawing y runs down, the plan's up
    EXPECT_EQ(floors.gtwp.at(1), Point3(100, 500, -300));

    Grid<MyGridNode> grid(MiscSettings::gridSize_cm);
    Helper::buildTheGrid(grid, floors);
    std::map<float, int> perHeight;
    // Counts the nodes at each height, which tells storeys, landings and steps apart without
    // knowing where they lie in the plan.
    for (int i = 0; i < grid.getNumNodes(); ++i) ++perHeight[grid[i].z_cm];
    // the storeys, the two landings half-way (on the grid, away from zero) and
    // the flights' steps between them
    std::set<float> storeys;
    // The limit of 500 nodes divides the large floors from landings and steps. A change to the
    // size of the test plan or to the grid size may need another limit.
    for (const auto& [z, n] : perHeight)
        if (n > 500) storeys.insert(z);
    EXPECT_EQ(storeys, (std::set<float>{-300, 0, 300}));
    // The half-way height -150 is no multiple of 20, so the landing goes to -160 and not to -140;
    // its counterpart goes to 160. Indexing a map adds a height that is absent with the count 0,
    // which fails these two checks.
    EXPECT_GT(perHeight[-160], 50);
    EXPECT_GT(perHeight[160], 50);
    // Three storeys and two landings make five heights, so more than seven means that the flights
    // add at least three heights of their own.
    EXPECT_GT(perHeight.size(), 7u);
    // Stairs must not lead below the lowest floor or above the highest one.
    EXPECT_GE(perHeight.begin()->first, -300);
    EXPECT_LE(perHeight.rbegin()->first, 300);

    // the survey follows the site
    const Settings survey;
    ASSERT_EQ(survey.aps.size(), 1u);
    EXPECT_EQ(survey.beacons.size(), 1u);
    EXPECT_EQ(survey.getBeacon(MACAddress("AA:BB:CC:DD:EE:FF"))->z, 100);
    // The same shared object threw in the first test. Its answer now has to come from the site
    // loaded above, without being told of the change.
    EXPECT_EQ(settings.getAP(MACAddress("00:11:22:33:44:55"))->x, 500);
}

TEST(SiteFile, AStartOnAWallLeavesAnEmptyGridAndSaysSo) {
    const KeepsSite keep;
    const SiteFolder f(withLine(withLine(sitetest::siteText(), 26, "x_cm = 20"), 27, "y_cm = 300"));
    Site::use(loaded(f));
    Grid<MyGridNode> grid(MiscSettings::gridSize_cm);
    // The grid is built from floors that were read without trouble; the start alone makes the
    // trimming leave nothing, and that has to end in an error instead of an empty grid.
    const std::string msg = thrown([&] { Helper::buildTheGrid(grid, Helper::getFloors()); });
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the message. The text breaks off before the drawing's path, which differs
    // between runs.
    EXPECT_EQ(
        msg.rfind("the walkable grid is empty: the start point (20, 300) on storey G is not on a walkable "
                  "cell: the start of the trimming, (20.000000, 300.000000) cm on storey 1 at height "
                  "0.000000 cm (layer 'floor_1' of '",
                  0),
        0u)
        << msg;
    // The cause is told as well, with the singular used for a count of one.
    EXPECT_NE(msg.find("1 wall segment crosses or touches its cell"), std::string::npos) << msg;
}

namespace {

// Holds both files in full, since a fault may be in either one. The member what only labels the
// case when it fails.
struct BadSite {
    const char* what;
    std::string site;
    std::string survey;
    // the message after "<site folder>/"
    std::string says;
};

// The line numbers used by the cases are those of sitetest::siteText(), so a line added or removed
// there moves both the replacements and the positions expected in the messages.
std::string siteWith(const int line, const std::string& text) {
    return withLine(sitetest::siteText(), line, text);
}
std::string surveyWith(const int line, const std::string& text) {
    return withLine(sitetest::surveyText(), line, text);
}

} // namespace

// In the site file a wrong value is reported at the column where the value starts: in "height_cm =
// -310" that is 13. An unknown key is reported at the key itself, column 1. A missing key has no
// place of its own, so the start of its table is named, which is 1:1 for the top level.
TEST(SiteFile, EveryBadSiteNamesTheFileTheLineAndWhatWasExpected) {
    const std::string site = sitetest::siteText();
    const std::string survey = sitetest::surveyText();
    const std::vector<BadSite> cases = {
        {"missing key", siteWith(3, ""), survey,
         "site.toml:1:1: missing key 'drawing_scale_cm'; expected centimetres per drawing unit"},
        {"unknown key", siteWith(4, "azimut_deg = 40"), survey,
         "site.toml:4:1: unknown key 'azimut_deg'; did you mean 'azimuth_deg'? (docs/sites.md lists every "
         "key)"},
        {"unknown storey key", siteWith(9, "heigth_cm = -300"), survey,
         "site.toml:9:1: unknown key 'storeys[0].heigth_cm'; did you mean 'storeys[0].height_cm'?"},
        {"wrong type", siteWith(9, "height_cm = \"low\""), survey,
         "site.toml:9:13: storeys[0].height_cm: expected the floor height in cm, a multiple of 20, a whole "
         "number "
         "from -100000 to 100000, got the text \"low\""},
        {"off the grid", siteWith(9, "height_cm = -310"), survey,
         "site.toml:9:13: storeys[0].height_cm: expected the floor height in cm, a multiple of 20, got the "
         "whole "
         "number -310"},
        {"height twice", siteWith(13, "height_cm = -300"), survey,
         "site.toml:13:13: storeys[1].height_cm: the height -300 cm is already storey 'B''s; expected a "
         "height "
         "above it"},
        {"out of order", siteWith(17, "height_cm = -100"), survey,
         "site.toml:17:13: storeys[2].height_cm: -100 cm is below storey 'G' at 0 cm; expected the storeys "
         "from "
         "the lowest up"},
        {"name twice", siteWith(16, "name = \"B\""), survey,
         "site.toml:16:8: storeys[2].name: the name 'B' is already a storey's; expected a name of its own"},
        {"scale out of range", siteWith(3, "drawing_scale_cm = 0"), survey,
         "site.toml:3:20: drawing_scale_cm: expected centimetres per drawing unit, a number above 0 to "
         "1e+06, got "
         "the whole number 0"},
        {"azimuth out of range", siteWith(4, "azimuth_deg = 360"), survey,
         "site.toml:4:15: azimuth_deg: expected the compass direction"},
        {"layer missing in the drawing", siteWith(13, "height_cm = 0\nfloor_layer = \"ground\""), survey,
         "site.toml:14:15: the drawing '"},
        {"stairwell outside", siteWith(22, "landing = { min = [400, 180], max = [1520, 460] }"), survey,
         "site.toml:19:1: stairwell 'east': its point (1520, 460) cm is outside the storeys' extent of the "
         "drawing '"},
        {"start outside", siteWith(26, "x_cm = 1700"), survey,
         "site.toml:25:1: start: the point (1700, 300) cm is outside the storeys' extent"},
        {"unknown start storey", siteWith(28, "storey = \"2\""), survey,
         "site.toml:28:10: start.storey: expected a storey name of the site ('B', 'G', '1'), got the text "
         "\"2\""},
        {"walk folder missing", siteWith(35, "folder = \"gone\""), survey,
         "site.toml:35:10: walks[0].folder: the recording folder '"},
        {"sequence id the drawing lacks", siteWith(31, "up = [1, 4, 7, 3]"), survey,
         "site.toml:31:6: sequence up: waypoint id 7 (entry 3) is on no waypoint layer of the drawing '"},
        {"sequence name unknown", siteWith(36, "sequence = \"down\""), survey,
         "site.toml:36:12: walks[0].sequence: expected a sequence name of [sequences] ('up') or waypoint "
         "ids, got "
         "the text \"down\""},
        {"syntax", siteWith(4, "azimuth_deg = "), survey, "site.toml:4:"},
        {"joins neither drawn nor unknown", siteWith(4, "azimuth_deg = 40.5\njoins = \"stairs\""), survey,
         "site.toml:5:9: joins: expected where the storeys are joined, \"drawn\" or \"unknown\", got the "
         "text "
         "\"stairs\""},
        {"survey: bad address", site, surveyWith(3, "wifi,00:11:22:33:44:5G,hall,500,300,,G,-40,2.5"),
         "survey.csv:3: address: expected six two-digit hexadecimal octets separated by ':' (e.g. "
         "00:04:96:6b:64:99), got '00:11:22:33:44:5G'"},
        {"survey: short address", site, surveyWith(3, "wifi,00:11:22:33:44,hall,500,300,,G,-40,2.5"),
         "survey.csv:3: address: expected six two-digit hexadecimal octets"},
        {"survey: power out of range", site, surveyWith(3, "wifi,00:11:22:33:44:55,hall,500,300,,G,40,2.5"),
         "survey.csv:3: tx_dbm: expected a number from -150 to 30, got '40'"},
        {"survey: exponent out of range", site, surveyWith(5, "beacon,AA-BB-CC-DD-EE-FF,,150,120,100,,-75,0"),
         "survey.csv:5: path_loss_exponent: expected a number above 0 up to 10, got '0'"},
        {"survey: not a number", site, surveyWith(3, "wifi,00:11:22:33:44:55,hall,5OO,300,,G,-40,2.5"),
         "survey.csv:3: x_cm: expected a number from -1e+07 to 1e+07, got '5OO'"},
        {"survey: height and storey", site, surveyWith(3, "wifi,00:11:22:33:44:55,hall,500,300,0,G,-40,2.5"),
         "survey.csv:3: expected exactly one of z_cm (a height in cm) and storey (a storey name), got both"},
        {"survey: unknown storey", site, surveyWith(3, "wifi,00:11:22:33:44:55,hall,500,300,,7,-40,2.5"),
         "survey.csv:3: storey: expected a storey of the site ('B', 'G', '1'), got '7'"},
        {"survey: address twice", site, surveyWith(5, "beacon,00:11:22:33:44:55,,150,120,100,,-75,1.8"),
         "survey.csv:5: the address 00:11:22:33:44:55 is already surveyed on line 3; expected every sender "
         "once"},
        {"survey: fields", site, surveyWith(3, "wifi,00:11:22:33:44:55,hall,500,300,,G,-40"),
         "survey.csv:3: expected 9 fields"},
        {"survey: kind", site, surveyWith(3, "ble,00:11:22:33:44:55,hall,500,300,,G,-40,2.5"),
         "survey.csv:3: kind: expected 'wifi' or 'beacon', got 'ble'"},
        {"survey: header", site, surveyWith(2, "kind,address"), "survey.csv:2: expected the header line"},
        // the survey's writer could not write it
        {"survey: carriage return in a label", site,
         surveyWith(3, "wifi,00:11:22:33:44:55,ha\rll,500,300,,G,-40,2.5"),
         "survey.csv:3: label: expected a text without a carriage return, got 'ha\\x0Dll'"},
    };
    for (const BadSite& c : cases) {
        // Each case gets a folder of its own, so no file of an earlier case can be read by
        // mistake.
        const SiteFolder f(c.site, c.survey);
        // Reading alone would miss the cases about layers, waypoint ids and extents, which need
        // the drawing, hence the full load.
        const std::string msg = thrown([&] { loaded(f); });
        const std::string want = f.dir.getPath() + "/" + c.says;
        // Compares only as many characters as the case gives, so a case may stop ahead of a path
        // or a long explanation.
        EXPECT_EQ(msg.substr(0, want.size()), want) << c.what << "\n" << msg;
    }
}

// Whether the drawing shows every way between storeys is the site's to say;
// a site that says nothing keeps to its drawing.
TEST(SiteFile, SaysWhetherItsStoreysAreJoinedOnlyWhereItsDrawingShows) {
    // The small site has no joins key, so this is the default. The temporary folder lives until
    // the end of the statement, long enough for its files to be read.
    EXPECT_EQ(loaded(SiteFolder()).joins, Site::Joins::Drawn);
    const std::string survey = sitetest::surveyText();
    EXPECT_EQ(loaded(SiteFolder(siteWith(4, "azimuth_deg = 40.5\njoins = \"unknown\""), survey)).joins,
              Site::Joins::Unknown);
    EXPECT_EQ(loaded(SiteFolder(siteWith(4, "azimuth_deg = 40.5\njoins = \"drawn\""), survey)).joins,
              Site::Joins::Drawn);
}

// The georeference: the plan's origin on the Earth, and the storeys that a
// recording's floor ids name, given or by default those storeys whose name
// is a whole number.
TEST(SiteFile, AGeoreferencePlacesThePlanAndNamesTheStoreysOfFloorIds) {
    const std::string geo = "\n[georeference]\n"             // 37, 38
                            "latitude_deg = 49.46067904\n"   // 39
                            "longitude_deg = 11.11044979\n"; // 40
    {
        // Appended at the end because a table header closes the top-level keys; anything after it
        // would belong to the georeference.
        const SiteFolder f(sitetest::siteText() + geo);
        const Site s = SiteFile::read(f.site);
        ASSERT_TRUE(s.georeference);
        EXPECT_DOUBLE_EQ(s.georeference->origin.latitude_deg, 49.46067904);
        EXPECT_DOUBLE_EQ(s.georeference->origin.longitude_deg, 11.11044979);
        // of "B", "G" and "1" only "1" is a floor id
        EXPECT_EQ(s.georeference->storeyOfFloorId, (std::map<int, int>{{1, 2}}));
        // Floor 0 is not guessed to be "G"; a floor id without a storey gives -1.
        EXPECT_EQ(s.georeference->storeyOfFloor(0), -1);
        EXPECT_FALSE(SiteFile::read(SiteFolder().site).georeference);
    }
    {
        // Two ids may name the same storey, as 0 and 2 do here. A given table replaces the
        // default: id 1, which the name "1" would have supplied, is no longer in the map.
        const SiteFolder f(sitetest::siteText() + geo +
                           "floor_ids = { \"-1\" = \"B\", \"0\" = \"G\", \"2\" = \"G\" }\n");
        const Site s = SiteFile::read(f.site);
        EXPECT_EQ(s.georeference->storeyOfFloorId, (std::map<int, int>{{-1, 0}, {0, 1}, {2, 1}}));
        EXPECT_EQ(s.georeference->storeyOfFloor(2), 1);
    }
    const std::string base = sitetest::siteText() + geo;
    const std::vector<BadSite> cases = {
        {"unknown key", base + "floor_id = { }\n", sitetest::surveyText(),
         "site.toml:41:1: unknown key 'georeference.floor_id'; did you mean 'georeference.floor_ids'?"},
        {"missing longitude", sitetest::siteText() + "\n[georeference]\nlatitude_deg = 49.5\n",
         sitetest::surveyText(),
         "site.toml:38:1: missing key 'georeference.longitude_deg'; expected the longitude of the plan's "
         "origin"},
        {"latitude at the pole", withLine(base, 39, "latitude_deg = 90"), sitetest::surveyText(),
         "site.toml:39:16: georeference.latitude_deg: expected the latitude of the plan's origin in degrees "
         "north "
         "of the equator, a number from -89.9 to 89.9, got the whole number 90"},
        {"not a table", withLine(sitetest::siteText(), 5, "survey = \"survey.csv\"\ngeoreference = 3"),
         sitetest::surveyText(), "site.toml:6:16: georeference: expected the georeference"},
        {"a floor id not in plain form", base + "floor_ids = { \"01\" = \"G\" }\n", sitetest::surveyText(),
         "site.toml:41:15: georeference.floor_ids: the key '01' is no floor id; expected a whole number in "
         "its "
         "plain decimal form"},
        {"an unknown storey", base + "floor_ids = { \"0\" = \"ground\" }\n", sitetest::surveyText(),
         "site.toml:41:21: georeference.floor_ids.0: expected a storey name of the site ('B', 'G', '1'), got "
         "the "
         "text \"ground\""},
        {"no floor ids", base + "floor_ids = { }\n", sitetest::surveyText(),
         "site.toml:41:13: georeference.floor_ids: expected a table of the recordings' floor ids"},
    };
    for (const BadSite& c : cases) {
        const SiteFolder f(c.site, c.survey);
        // Reading is enough here, since these faults show without looking at the drawing.
        const std::string msg = thrown([&] { SiteFile::read(f.site); });
        const std::string want = f.dir.getPath() + "/" + c.says;
        EXPECT_EQ(msg.substr(0, want.size()), want) << c.what << "\n" << msg;
    }
}

TEST(SiteFile, AMissingSurveyIsToldWithTheKeyThatNamesIt) {
    const SiteFolder f;
    // The folder is made complete first, so the missing survey is the sole difference from a sound
    // site.
    std::filesystem::remove(f.dir.getPath() + "/survey.csv");
    const std::string msg = thrown([&] { SiteFile::read(f.site); });
    EXPECT_EQ(
        msg.rfind(f.site + ":5:10: survey: cannot open the survey file '" + f.dir.getPath() + "/survey.csv'",
                  0),
        0u)
        << msg;
}

TEST(SiteFile, AReplacingDrawingIsCheckedForTheLayersOnly) {
    const SiteFolder f;
    Site s = SiteFile::read(f.site);
    // the site's start lies outside this smaller drawing, which is taken as it is
    const std::string outline = svgPath("M 2,2 18,2 18,18 2,18 z");
    // At 10 cm per unit this drawing is 200 by 200 cm, while the site's start is at (700, 300).
    const TempSvg small(svgDocument("20", "20",
                                    svgLayer("floor_0", outline) + svgLayer("floor_1", outline) +
                                        svgLayer("floor_2", outline)));
    // The false turns off the checks against the drawing's extent, which would reject this start.
    // The floor layers are still required, as the second half of the test shows.
    SiteDrawing::check(s, small.getPath(), false);
    // The replacement becomes the site's drawing, and waypoint layers it lacks are left without a
    // name, since only floor layers are needed.
    EXPECT_EQ(s.drawing, small.getPath());
    EXPECT_EQ(s.storeys[0].waypointLayer, "");

    // Read again because the check above has already changed s.
    Site withFloor = SiteFile::read(f.site);
    const TempSvg none(svgDocument("20", "20", svgLayer("floor_0", outline)));
    // The message names the site file without a line: the layer name is a default, so no line of
    // the file holds it.
    EXPECT_EQ(thrown([&] { SiteDrawing::check(withFloor, none.getPath(), false); }),
              f.site + ": the drawing '" + none.getPath() +
                  "' has no layer named 'floor_1', the default floor layer of a storey; name its floor layer "
                  "with floor_layer");
}

// The floor and staircase layers the site reads are checked for paths that
// add nothing, each layer once; other layers and a clean drawing say nothing.
TEST(SiteFile, PathsThatAddNothingToTheBuildingAreNoted) {
    const SiteFolder f;
    Site clean = SiteFile::read(f.site);
    std::ostringstream quiet;
    // The stream takes the notes, which are no errors: the check goes on and the site stays
    // usable.
    SiteDrawing::check(clean, clean.drawing, true, quiet);
    EXPECT_EQ(quiet.str(), "");

    const std::string outline = svgPath("M 2,2 18,2 18,18 2,18 z");
    // Three paths add nothing: 'e' has no data at all, 's' has one edge and no flight, and the one
    // on 'decoration' is empty too but lies on a layer the site does not read.
    const TempSvg drawing(svgDocument("20", "20",
                                      svgLayer("floor_0", outline + svgPath("", "id=\"e\"")) +
                                          svgLayer("floor_1", outline) + svgLayer("floor_2", outline) +
                                          svgLayer("staircase_0_1", svgPath("M 1,1 2,1", "id=\"s\"")) +
                                          svgLayer("decoration", svgPath(""))));
    Site s = SiteFile::read(f.site);
    // Two storeys now share floor_0, so its empty path would be noted twice if the layers were
    // checked storey by storey.
    s.storeys[1].floorLayer = "floor_0";
    s.storeys[1].layerPlaces[0] = "named";
    std::ostringstream notes;
    SiteDrawing::check(s, drawing.getPath(), false, notes);
    const std::string of = "' of '" + drawing.getPath() + "'";
    // The whole text is compared, so a repeated note for floor_0 or one for 'decoration' fails as
    // well.
    EXPECT_EQ(notes.str(), "note: path 'e' at line 3 on layer 'floor_0" + of +
                               " draws no segment, so it adds no wall\n"
                               "note: path 's' at line 6 on layer 'staircase_0_1" +
                               of +
                               " has only the edge where flights begin and no flight after it, so it adds no "
                               "stairs\n");
}

TEST(SiteDocs, describeEveryKeyAndSurveyColumn) {
    // The source folder comes from the build, so this file is found from whatever folder the test
    // is run.
    std::ifstream in(std::string(ORVEL_SOURCE_DIR) + "/docs/sites.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string docs = text.str();
    // A file that cannot be opened reads as an empty text. Stopping here gives one clear failure
    // instead of one for each key.
    ASSERT_FALSE(docs.empty());
    for (const auto& [table, keys] : SiteFile::KEYS) {
        for (const std::string& key : keys) {
            // A key counts as described when it has a table row of its own, is the first or last
            // of the keys sharing a row, or, for a table, appears as its [name] or [[name]] header
            // in code marks.
            const bool row = docs.find("| `" + key + "` |") != std::string::npos ||
                             docs.find("| `" + key + "`, `") != std::string::npos ||
                             docs.find(", `" + key + "` |") != std::string::npos ||
                             docs.find("`[[" + key + "]]`") != std::string::npos ||
                             docs.find("`[" + key + "]`") != std::string::npos;
            // Also accepts a key that the documentation shows in an example with a list as its
            // value.
            const bool inline_ = docs.find(key + " = [") != std::string::npos;
            EXPECT_TRUE(row || inline_) << table << "." << key;
        }
    }
    std::string header = SurveyFile::HEADER;
    // The last column has no comma after it, so the end of the header stands in for one. For
    // "kind,address" the commas are at 4 and 12; pos goes 0, 5, 13, and 13 is past the size of 12,
    // which ends the loop.
    for (size_t pos = 0; pos <= header.size();) {
        const size_t comma = std::min(header.find(',', pos), header.size());
        const std::string column = header.substr(pos, comma - pos);
        EXPECT_TRUE(docs.find("| `" + column + "` |") != std::string::npos ||
                    docs.find("`" + column + "`, `") != std::string::npos ||
                    docs.find(", `" + column + "` |") != std::string::npos)
            << column;
        pos = comma + 1;
    }
    // The header must also appear in one piece, which ties the documentation to the order of the
    // columns and not just to their names.
    EXPECT_NE(docs.find(header), std::string::npos);
}
