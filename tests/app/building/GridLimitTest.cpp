// The limit on the walkable grid: a drawing far larger than a building is
// refused before anything is allocated, the limit is stated and can be
// raised, and the other ways building the grid can fail name their place.

#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/cli/Options.h"
#include "app/program/EvalProgram.h"
#include "tests/support/BundledSite.h"
#include "tests/support/TempSvg.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The largest single allocation while probing is on.
std::atomic<bool> probing{false};
// Holds the maximum seen since it was last set to zero. It is written only while probing is on, so
// a test resets it first and then switches probing on.
std::atomic<std::size_t> largestAllocation{0};

} // namespace

// Replaces the global allocation function for the whole test program, so allocations made deep
// inside the grid code are seen without changing that code. The default array form of new ends up
// here as well. Outside a probe it costs one relaxed load.
void* operator new(const std::size_t n) {
    if (probing.load(std::memory_order_relaxed)) {
        std::size_t seen = largestAllocation.load();
        // A failed exchange reloads `seen` with the value another thread has just stored. The loop
        // therefore ends either when n is stored or when something at least as large is already
        // there, and the maximum can never go down.
        while (n > seen && !largestAllocation.compare_exchange_weak(seen, n)) {
        }
    }
    // A request for zero bytes must still yield a non-null pointer, while malloc(0) may return
    // null, which would be mistaken here for running out of memory.
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
// Out of line: inlined, the compiler would pair the library's new with free.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form has to be replaced together with the plain one, because both may receive memory
// that came from malloc above.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Only these labels become layers: `building` walks this list, so an entry in `content` under any
// other name has no effect.
const std::vector<std::string> LABELS = {
    "floor_0",          "floor_1",        "floor_2",          "floor_3",          "staircase_0_1",
    "staircase_1_2",    "staircase_2_3",  "ground_truth_0",   "ground_truth_0_5", "ground_truth_1",
    "ground_truth_1_5", "ground_truth_2", "ground_truth_2_5", "ground_truth_3",
};

// The outline of a building of 400 x 150 units (1129 x 423 cm) and a wall
// across it with a door. The importance needs a wall inside the area
// reachable from the start.
const std::string WALLS = svgPath("M 10,10 390,10 390,140 10,140 z") + svgPath("M 200,10 V 100");

// A building drawing of the given size: every floor layer holds the outer
// wall and every other layer an empty label (no flight, no waypoint) unless
// `content` names something else for it.
std::string building(const std::string& width, const std::string& height,
                     const std::map<std::string, std::string>& content = {}) {
    std::string body;
    for (const std::string& label : LABELS) {
        const auto it = content.find(label);
        // rfind with position 0 can match only at the start, which makes it a prefix test:
        // "floor_2" gets the walls, while "ground_truth_2" gets the empty text.
        const std::string fill = label.rfind("floor_", 0) == 0 ? WALLS : svgText("1", "1", "");
        body += svgLayer(label, it == content.end() ? fill : it->second);
    }
    return svgDocument(width, height, body);
}

// Runs fn with stderr captured and returns the text of its exception. A run without an exception
// returns a marker text, so success can be compared in the same way as failure. Catching inside
// the capture ensures that it is ended before the text is returned.
template <typename Fn>
std::string thrownQuietly(Fn fn) {
    testing::internal::CaptureStderr();
    std::string what = "<nothing thrown>";
    try {
        fn();
    } catch (const std::exception& e) {
        what = e.what();
    }
    testing::internal::GetCapturedStderr();
    return what;
}

// A node whose construction runs out of memory after a number of nodes.
struct ScarceNode : public MyGridNode {
    // The number of nodes that may still be constructed. With 2000 the first 2000 constructions
    // pass and the next one takes the counter to -1 and throws. Left at 0, the very first
    // construction throws. A test must set it before building.
    static inline int left = 0;
    ScarceNode(const float x, const float y, const float z) : MyGridNode(x, y, z) {
        if (--left < 0) throw std::bad_alloc();
    }
};

} // namespace

TEST(GridLimit, DrawingsFarLargerThanABuildingAreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* width;
        const char* height;
        std::string sizes;
    };
    // One drawing unit is about 2.8222 cm here, so 100000 units are 282222 cm. Divided by the 20
    // cm raster that gives 14111.1, hence 14112 positions, and 5419 cm gives 271. Four such
    // storeys have 15297408 positions, about three times the limit. The two larger cases pass
    // through float rounding, which is why 141111104 is not the exact quotient.
    const std::vector<Case> cases = {
        {"100000", "1920", "4 storeys of 14112 x 271 raster positions of 20 cm, for 282222 x 5419 cm each"},
        {"1000000000", "150", "4 storeys of 141111104 x 22 raster positions of 20 cm"},
        {"10000000", "10000000", "4 storeys of 1411111 x 1411111 raster positions of 20 cm"},
    };
    for (const Case& c : cases) {
        const TempSvg file(building(c.width, c.height));
        const Helper::VordaFloors floors = Helper::getFloors(file.getPath());
        Grid<MyGridNode> grid(20);
        // The drawing is read and the grid object is made before this point, so their allocations
        // are not counted. Only the attempt to build is probed, including the capture of stderr
        // and the making of the message.
        largestAllocation = 0;
        probing = true;
        const std::string got = thrownQuietly([&] { Helper::buildTheGrid(grid, floors); });
        probing = false;

        EXPECT_THAT(got, testing::StartsWith("the walkable grid of the building would have ")) << c.width;
        EXPECT_THAT(got, testing::HasSubstr(c.sizes)) << got;
        EXPECT_THAT(
            got, testing::HasSubstr("more than the limit of 5000000 nodes (about 687 MiB; the bundled "
                                    "building has 441188). The storeys are read from layer 'floor_0' of '" +
                                    file.getPath() +
                                    "' and the others: check the drawing's width and height, or raise "
                                    "the limit with --max-grid-nodes N"))
            << got;
        EXPECT_EQ(grid.getNumNodes(), 0) << c.width;
        // 64 KiB leaves room for the message and the capture, yet is far below what storage for
        // even the smallest case, with over 15 million positions, would take.
        EXPECT_LT(largestAllocation.load(), 64u * 1024) << c.width;
    }
}

TEST(GridLimit, TheLimitHoldsExactlyAndCanBeRaised) {
    const TempSvg file(building("400", "150"));
    const Helper::VordaFloors floors = Helper::getFloors(file.getPath());
    // One storey times four is enough because `building` gives all storeys the same size. 1129 cm
    // and 423 cm on a 20 cm raster make 57 x 22 = 1254 positions, and four storeys make 5016.
    const std::uint64_t nodes = 4 * GridFactory<MyGridNode>::rasterNodes(floors.f0(), 20);
    ASSERT_EQ(nodes, 4u * 57 * 22);

    Grid<MyGridNode> refused(20);
    // A limit one below the need is refused and, further down, a limit equal to the need is
    // accepted. The two together fix the comparison as "more than", with no slack on either side.
    EXPECT_THAT(
        thrownQuietly([&] { Helper::buildTheGrid(refused, floors, nodes - 1); }),
        testing::StartsWith("the walkable grid of the building would have 5016 nodes (4 storeys of 57 x 22 "
                            "raster positions of 20 cm, for 1129 x 423 cm each; about 0.7 MiB while it is "
                            "built), more than the limit of 5015 nodes"));
    EXPECT_EQ(refused.getNumNodes(), 0);

    Grid<MyGridNode> built(20);
    EXPECT_EQ(thrownQuietly([&] { Helper::buildTheGrid(built, floors, nodes); }), "<nothing thrown>");
    // The limit counts raster positions, not the nodes that remain once the grid is finished, so
    // the final number is only required to be above zero.
    EXPECT_GT(built.getNumNodes(), 0);
}

TEST(GridLimit, TheStatedSizesAreThoseOfTheBundledBuildingAndTheSettings) {
    const Helper::VordaFloors bundled =
        Helper::getFloors(std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/plan.svg");
    std::uint64_t nodes = 0;
    for (const Floor* f : {&bundled.f0(), &bundled.f1(), &bundled.f2(), &bundled.f3()}) {
        nodes += GridFactory<MyGridNode>::rasterNodes(*f, MiscSettings::gridSize_cm);
    }
    // Ties the constant to the drawing itself: a change to the drawing's size or to the raster
    // must be followed by a change to the constant, and then to the README checked below.
    EXPECT_EQ(nodes, Helper::BUNDLED_GRID_NODES);
    EXPECT_GE(MiscSettings::defaultMaxGridNodes, 10 * Helper::BUNDLED_GRID_NODES);
    EXPECT_EQ(MiscSettings::maxGridNodes, MiscSettings::defaultMaxGridNodes);

    const std::string help = Options::helpText("orvel-eval");
    std::ifstream in(std::string(ORVEL_SOURCE_DIR) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The help text and the README must both spell the numbers in plain digits, since to_string
    // writes no thousands separators.
    for (const std::string* text : {&help, &readme}) {
        EXPECT_THAT(*text, testing::HasSubstr("--max-grid-nodes N"));
        EXPECT_THAT(*text, testing::HasSubstr(std::to_string(MiscSettings::defaultMaxGridNodes)));
        EXPECT_THAT(*text, testing::HasSubstr(std::to_string(Helper::BUNDLED_GRID_NODES)));
    }
}

TEST(GridLimit, TheOptionTakesAWholeNumberOfNodes) {
    // Puts the program name in front, as argv[0] would be, so the cases list only real arguments.
    const auto parse = [](std::vector<const char*> args) {
        args.insert(args.begin(), "orvel-eval");
        return Options::parse(static_cast<int>(args.size()), args.data());
    };
    EXPECT_FALSE(parse({}).maxGridNodes.has_value());
    EXPECT_EQ(parse({"--max-grid-nodes", "123"}).maxGridNodes, 123u);
    EXPECT_EQ(parse({"--max-grid-nodes=2147483647"}).maxGridNodes, 2147483647u);
    // The last value is one above 2147483647, the largest signed 32-bit number. The others cover a
    // sign, an exponent, a unit suffix and an empty value, none of which may be read in part, such
    // as "5M" as 5.
    for (const char* bad : {"-1", "1e6", "5M", "", "2147483648"}) {
        try {
            parse({"--max-grid-nodes", bad});
            ADD_FAILURE() << "accepted " << bad;
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "bad value '" + std::string(bad) +
                          "' for --max-grid-nodes: expected whole numbers of nodes from 0 "
                          "to 2147483647");
        }
    }
}

TEST(GridLimit, TheProgramRefusesAnOversizeDrawingWithStatusOne) {
    const TempSvg file(building("1000000000", "150"));
    const std::string recording = std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/path1/nexus/vor";
    // The second run raises the limit to 2000000000, which is still below the 12417777152 nodes
    // needed. Both runs must therefore be refused, each stating the limit that applied to it.
    const std::vector<std::vector<std::string>> runs = {
        {"--headless", "--floorplan", file.getPath(), "--data", recording},
        {"--headless", "--floorplan", file.getPath(), "--data", recording, "--max-grid-nodes", "2000000000"},
    };
    for (const auto& args : runs) {
        // The pointers refer to the strings held in `runs`, which outlive the call.
        std::vector<const char*> argv = {"orvel-eval"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream err;
        std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
        testing::internal::CaptureStdout();
        const int status = EvalProgram::main(static_cast<int>(argv.size()), argv.data());
        testing::internal::GetCapturedStdout();
        // cerr must get its own buffer back before `err` is destroyed at the end of this pass, or
        // later output would go to a dead buffer.
        std::cerr.rdbuf(old);
        const auto given = std::find(args.begin(), args.end(), "--max-grid-nodes");
        const std::uint64_t limit =
            given == args.end() ? MiscSettings::defaultMaxGridNodes : std::stoull(*std::next(given));

        EXPECT_EQ(status, 1);
        // 4 x 141111104 x 22 = 12417777152 does not fit in 32 bits, so this text also shows that
        // the count is not cut off.
        EXPECT_THAT(err.str(), testing::StartsWith("error: the walkable grid of the building would have "
                                                   "12417777152 nodes"));
        EXPECT_THAT(err.str(),
                    testing::HasSubstr("more than the limit of " + std::to_string(limit) + " nodes"));
    }
}

TEST(GridBuildFailures, RunningOutOfMemoryNamesTheGridAndItsSize) {
    const TempSvg file(building("400", "150"));
    const Helper::VordaFloors floors = Helper::getFloors(file.getPath());
    Grid<ScarceNode> grid(20);
    // Fewer than the 5016 raster positions, so the failure comes partway through the build and
    // without using up real memory. The message must still state the full 5016, not the number of
    // nodes made so far.
    ScarceNode::left = 2000;
    EXPECT_EQ(
        thrownQuietly([&] { Helper::buildTheGrid(grid, floors); }),
        "out of memory while building the walkable grid of the building (layer 'floor_0' of '" +
            file.getPath() +
            "' and the others): its 5016 raster positions take about 0.7 MiB while it is built, more than "
            "this machine gives the program; expected a smaller drawing, a lower --max-grid-nodes or more "
            "memory");
}

TEST(GridBuildFailures, AStoreyWithoutWallsNamesItsLayer) {
    // Only storey 0 loses its walls. The other three keep theirs, so the message has to single out
    // the right layer.
    const TempSvg file(building("400", "150", {{"floor_0", svgText("1", "1", "no walls")}}));
    const Helper::VordaFloors floors = Helper::getFloors(file.getPath());
    Grid<MyGridNode> grid(20);
    const std::string got = thrownQuietly([&] { Helper::buildTheGrid(grid, floors); });
    EXPECT_THAT(got,
                testing::StartsWith("inverted grid is empty! every raster position of the grid's footprint"));
    EXPECT_THAT(got,
                testing::EndsWith("at height 0.000000 cm is walkable: the importance needs at least one wall "
                                  "position on the storey; expected walls inside the walkable area of that "
                                  "storey (storey 0, layer 'floor_0' of '" +
                                  file.getPath() + "')"));
}

TEST(GridBuildFailures, AStartInAWallNamesTheWallOfTheDrawing) {
    // Drawing heights count downwards and building coordinates upwards: 150 - 43.7 = 106.3 units,
    // or about 300.002 cm. In x the wall runs from 282.2 to 310.4 cm, so it crosses the whole
    // start cell, which reaches 10 cm to each side of (300, 300).
    const TempSvg file(
        building("400", "150", {{"floor_0", WALLS + svgPath("M 100,43.7 110,43.7", "id=\"door_frame\"")}}));
    const Helper::VordaFloors floors = Helper::getFloors(file.getPath());
    Grid<MyGridNode> grid(20);
    EXPECT_THAT(
        thrownQuietly([&] { Helper::buildTheGrid(grid, floors); }),
        testing::StartsWith(
            "the walkable grid is empty: the start point (300, 300) on storey 0 is not on a walkable cell: "
            "the start of the trimming, (300.000000, 300.000000) cm on storey 0 at height "
            "0.000000 cm (layer 'floor_0' of '" +
            file.getPath() +
            "'), has no walkable node: 1 wall segment crosses or touches its cell from "
            "(290.000000, 290.000000) to (310.000000, 310.000000) cm: segment 1 of path "
            "'door_frame' at line 3 from (282.222198, 300.002197) to (310.444427, "
            "300.002197) cm. Everything walkable must be reachable from this point, so its cell must stay "
            "free of walls"));

    // 100 units are only 282.2 cm wide, so the start at x = 300 lies outside the storey. The
    // message then has to give the storey's size instead of naming a wall.
    const TempSvg narrow(building("100", "150"));
    const Helper::VordaFloors small = Helper::getFloors(narrow.getPath());
    Grid<MyGridNode> none(20);
    EXPECT_THAT(
        thrownQuietly([&] { Helper::buildTheGrid(none, small); }),
        testing::EndsWith("has no walkable node: the storey is only 282.222198 x 423.333313 cm; expected a "
                          "building that covers this point"));
}
