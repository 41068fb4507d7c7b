/*
 * Exercises a raster of nodes stored in one indexed list, with a packed integer key per position
 * and fixed-size link lists holding node indices. The small helpers build a linked 3 x 3 grid,
 * catch exception texts and compare grid states for the tests. The tests follow a node's life: its
 * position is rounded to a key, it is added and linked, then removed, which leaves an unlinked
 * slot behind until cleanup closes the gaps and renumbers the links. Indices and references into a
 * grid therefore hold only up to the next cleanup.
 */
#include "positioning/grid/Grid.h"
#include "tests/positioning/grid/TestNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using G = Grid<TestNode>;

// The callable must not throw: the capture would then stay open, and gtest allows only one stderr
// capture at a time. Where cleanup is expected to fail, the test wraps the call in thrownBy inside
// its own capture instead.
template <typename Fn>
std::string captured(Fn fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

// Catches Exception only, so an error of another type escapes and fails the test. The marker text
// keeps a missing throw from matching an expected message.
template <typename Fn>
std::string thrownBy(Fn fn) {
    try {
        fn();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

// A 3 x 3 raster at z = 0 with 8-neighbour links made from both sides, in the
// order a storey raster is linked (dx outer, dy inner).
G squareGrid() {
    // Nodes are numbered 3 * (x / 20) + y / 20, so the centre is 4 and (40, 20) is 7. Tests below
    // rely on these numbers.
    G g(20);
    for (int x = 0; x <= 40; x += 20)
        for (int y = 0; y <= 40; y += 20) g.add(TestNode(x, y, 0));
    for (int i = 0; i < g.getNumNodes(); ++i) {
        for (int dx = -20; dx <= 20; dx += 20) {
            for (int dy = -20; dy <= 20; dy += 20) {
                if (dx == 0 && dy == 0) continue;
                // Beyond the edge the lookup gives null in two ways: -20 has no key at all, while
                // 60 has a key that no node holds.
                TestNode* o = g.getNodePtrFor(GridPoint(g[i].x_cm + dx, g[i].y_cm + dy, 0));
                if (o) g.connectUniDir(g[i], *o);
            }
        }
    }
    return g;
}

// Collects positions instead of indices, because cleanup renumbers nodes while their positions
// stay comparable before and after.
std::vector<GridPoint> neighborPositions(G& g, const TestNode& n) {
    std::vector<GridPoint> res;
    for (const TestNode& o : g.neighbors(n)) res.push_back(o);
    return res;
}

// Checks every invariant of a grid in use.
void expectConsistent(G& g) {
    for (int i = 0; i < g.getNumNodes(); ++i) {
        // A removed node carries index -1 until cleanup, so this check suits only grids without
        // pending removals.
        EXPECT_EQ(g[i].getIdx(), i);
        EXPECT_EQ(g.getNodePtrFor(g[i]), &g[i]);
        for (int k = 0; k < g[i]._numNeighbors; ++k) {
            EXPECT_GE(g[i]._neighbors[k], 0);
            EXPECT_LT(g[i]._neighbors[k], g.getNumNodes());
        }
    }
}

} // namespace

// Truncation goes towards zero, so 14.9 and -14.9 both count as 14 cm, or 0.14 m. In the fourth
// case both 0.9 differences vanish and 300.5 becomes 300, leaving exactly 3 m.
TEST(GridPoint, DistanceTruncatesEachDifferenceToWholeCentimetres) {
    struct Case {
        GridPoint a, b;
        float expected_m;
    };
    const Case cases[] = {
        {{0, 0, 0}, {14.9f, 0, 0}, 0.14f},
        {{0, 0, 0}, {-14.9f, 0, 0}, 0.14f},
        {{0, 0, 0}, {20, 20, 0}, static_cast<float>(std::sqrt(800.0) / 100.0)},
        {{0.9f, 0, 0}, {0, 0.9f, 300.5f}, 3.0f},
        {{10, 20, 30}, {10, 20, 30}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.a.getDistanceInMeter(c.b), c.expected_m) << c.b.asString();
}

TEST(GridPoint, TextIndexAndConversion) {
    EXPECT_EQ(GridPoint(100, 200, 0).asString(), "(100.000000,200.000000,0.000000)");
    EXPECT_EQ(GridPoint(-1.5f, 0.25f, 380).asString(), "(-1.500000,0.250000,380.000000)");

    const GridPoint p(1, 2, 3);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 3);
    EXPECT_THAT(thrownBy([&] { (void)p[3]; }), testing::HasSubstr("index out of bounds"));
    EXPECT_THAT(thrownBy([&] { (void)p[-1]; }), testing::HasSubstr("index out of bounds"));

    const Point3 q = p;
    EXPECT_EQ(q, Point3(1, 2, 3));
}

// For a spacing of 25 the half is 12, not 12.5, so the box around x = 40 runs from 28 to 52 and is
// 24 wide.
TEST(GridNodeBBox, SpansHalfTheSpacingWithIntegerDivision) {
    const GridNodeBBox b(GridPoint(40, 60, 380), 20);
    EXPECT_EQ(b.getMin(), Point2(30, 50));
    EXPECT_EQ(b.getMax(), Point2(50, 70));
    const GridNodeBBox odd(GridPoint(40, 60, 0), 25);
    EXPECT_EQ(odd.getMin(), Point2(28, 48));
    EXPECT_EQ(odd.getMax(), Point2(52, 72));
}

TEST(GridKey, RoundsHalfAwayFromZeroIntoTwentyBitFields) {
    const G g(20);
    struct Case {
        GridPoint p;
        std::uint64_t key;
    };
    // One step in y is worth 2^20 and one in z 2^40. For (20, 40, 300) the steps are 1, 2 and 15,
    // which gives 15 * Z + 2 * Y + 1. The last case fills the x and y fields completely and shows
    // that neither spills into the next.
    const std::uint64_t Y = std::uint64_t(1) << 20, Z = std::uint64_t(1) << 40;
    const Case cases[] = {
        {{29.9f, 0, 0}, 1},
        {{30, 0, 0}, 2},
        {{10, 10, 10}, Z + Y + 1},
        {{9.99f, 0, 0}, 0},
        {{-9.9f, 0, 0}, 0},
        {{20, 40, 0}, 2 * Y + 1},
        {{20, 40, 300}, 15 * Z + 2 * Y + 1},
        {{(Y - 1) * 20.0f, (Y - 1) * 20.0f, 0}, (Y - 1) * Y + (Y - 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(g.getUID(c.p), c.key) << c.p.asString();
}

// Compares the key's rounding with std::round where the two could most easily differ: exact half
// steps, the floats directly beside them, and random values across the range.
TEST(GridKey, RoundingEqualsStdRoundEverywhere) {
    const G g(20);
    std::mt19937 rnd(3);
    std::uniform_real_distribution<float> any(-9.99f, 20.0f * ((1 << 20) - 1));
    std::vector<float> values = {
        0.0f, -0.0f, 9.999999f, 10.0f, 29.999998f, 30.0f, 20.0f * ((1 << 20) - 1) + 9.99f};
    for (int k = 0; k < 2000; ++k) {
        // The largest k gives step 1999 * 523 = 1045477, still below 2^20 = 1048576, so the half
        // steps spread over nearly the whole field.
        const float half = 10.0f + 20.0f * static_cast<float>(k * 523);
        values.insert(values.end(), {half, std::nextafter(half, 0.0f), std::nextafter(half, 1e9f)});
    }
    for (int i = 0; i < 20000; ++i) values.push_back(any(rnd));
    for (const float v : values) {
        const float r = std::round(v / 20.0f);
        // Skips values without a key. The last listed one is such a case: as a float it becomes
        // 20971510, which is 1048575.5 steps and rounds up to 1048576, one past the field.
        if (r < 0 || r >= (1 << 20)) continue;
        const std::uint64_t f = static_cast<std::uint64_t>(r);
        ASSERT_EQ(g.getUID(GridPoint(v, v, v)), (f << 40) | (f << 20) | f) << v;
    }
}

TEST(GridKey, PositionsOutsideTheKeyRangeHaveNoKeyAndNoNode) {
    G g(20);
    g.add(TestNode(0, 0, 0));
    const float tooFar = (std::uint64_t(1) << 20) * 20.0f;
    // -10 is half a step below zero and rounds away from it to -1, whereas -9.9 still rounds to 0.
    // NaN compares false with any bound, so a check that merely looks for values beyond the limits
    // would let it through.
    for (const GridPoint& p :
         {GridPoint(-10, 0, 0), GridPoint(0, -10.1f, 0),
          GridPoint(0, 0, -(std::uint64_t(1) << 23) * 20.0f - 20), GridPoint(tooFar, 0, 0),
          GridPoint(0, tooFar, 0), GridPoint(0, 0, (std::uint64_t(1) << 23) * 20.0f),
          GridPoint(std::nanf(""), 0, 0)}) {
        EXPECT_THAT(thrownBy([&] { g.getUID(p); }), testing::HasSubstr("has no key")) << p.asString();
        EXPECT_THAT(thrownBy([&] { g.addUnaligned(TestNode(p.x_cm, p.y_cm, p.z_cm)); }),
                    testing::HasSubstr("has no key"));
        // Lookups treat a position without a key as simply not found; only getUID and adding a
        // node throw.
        EXPECT_FALSE(g.hasNodeFor(p));
        EXPECT_EQ(g.getNodePtrFor(p), nullptr);
    }
    EXPECT_EQ(g.getNumNodes(), 1);
}

// Storeys below ground: a negative height has a key of its own, apart from every height above ground.
TEST(GridKey, NegativeHeightsHaveKeysOfTheirOwn) {
    G g(20);
    const std::uint64_t Z = std::uint64_t(1) << 40;
    // The height field is 24 bits wide and wraps negative steps in two's complement: -20 is step
    // -1, stored as 2^24 - 1, and -300 is step -15, stored as 2^24 - 15.
    EXPECT_EQ(g.getUID(GridPoint(0, 0, -20)), ((std::uint64_t(1) << 24) - 1) * Z);
    EXPECT_EQ(g.getUID(GridPoint(20, 0, -300)), ((std::uint64_t(1) << 24) - 15) * Z + 1);
    g.add(TestNode(0, 0, -300));
    g.add(TestNode(0, 0, 0));
    EXPECT_EQ(g.getNodeFor(GridPoint(0, 0, -300)).z_cm, -300);
    EXPECT_EQ(g.getNodeFor(GridPoint(0, 0, 0)).z_cm, 0);
    EXPECT_FALSE(g.hasNodeFor(GridPoint(0, 0, -320)));
    // 2^23 - 1 is the largest positive step in the signed height field. Its mirror image below
    // ground must not share its key.
    const float highest = ((std::uint64_t(1) << 23) - 1) * 20.0f;
    EXPECT_NE(g.getUID(GridPoint(0, 0, highest)), g.getUID(GridPoint(0, 0, -highest)));
}

TEST(GridKey, LookupFindsTheNodeWithinHalfARasterStep) {
    G g(20);
    g.add(TestNode(20, 0, 0));
    EXPECT_TRUE(g.hasNodeFor(GridPoint(29.9f, 0, 0)));
    // 10 is exactly half a step and rounds up to the node at 20, while 9.9 and -9.9 both round to
    // 0. At 30 the rounding already moves on to step 2.
    EXPECT_TRUE(g.hasNodeFor(GridPoint(10, 9.9f, -9.9f)));
    EXPECT_FALSE(g.hasNodeFor(GridPoint(30, 0, 0)));
    EXPECT_EQ(&g.getNodeFor(GridPoint(25, 3, 1)), &g[0]);
    EXPECT_THAT(thrownBy([&] { g.getNodeFor(GridPoint(40, 0, 0)); }),
                testing::HasSubstr("element not found!"));
    EXPECT_THAT(thrownBy([&] { g[1]; }), testing::HasSubstr("index out of bounds"));
    EXPECT_THAT(thrownBy([&] { g[-1]; }), testing::HasSubstr("index out of bounds"));
}

TEST(GridAdd, AlignmentIsCheckedOnTruncatedCoordinatesInTheOrderXYZ) {
    struct Case {
        GridPoint p;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {{20.5f, 40, 0}, nullptr},
        {{0, 19.99f, 0}, "element's y is not aligned!"},
        {{30, 40, 0}, "element's x is not aligned!"},
        {{20, 30, 0}, "element's y is not aligned!"},
        {{20, 40, 10}, "element's z is not aligned!"},
        {{30, 30, 30}, "element's x is not aligned!"},
    };
    for (const Case& c : cases) {
        G g(20);
        const TestNode n(c.p.x_cm, c.p.y_cm, c.p.z_cm);
        if (c.error) {
            EXPECT_EQ(thrownBy([&] { g.add(n); }), c.error);
            EXPECT_EQ(g.getNumNodes(), 0);
        } else {
            EXPECT_EQ(g.add(n), 0);
        }
        // A fresh grid is needed because an accepted node already holds this key in the first one.
        G u(20);
        EXPECT_EQ(u.addUnaligned(n), 0) << c.p.asString();
    }
}

TEST(GridAdd, StoresAnIndexedCopyAndRejectsATakenKey) {
    G g(20);
    const TestNode a(20, 0, 0);
    EXPECT_EQ(g.add(a), 0);
    EXPECT_EQ(g.add(TestNode(40, 0, 0)), 1);
    // The caller's node keeps index -1, since only the stored copy is numbered.
    EXPECT_EQ(a.getIdx(), -1);
    EXPECT_EQ(g[1].getIdx(), 1);

    // (25, 5, 5) is a different position but rounds to steps 1, 0, 0, the same key as (20, 0, 0).
    for (const TestNode& dup : {TestNode(20, 0, 0), TestNode(25, 5, 5)}) {
        EXPECT_THAT(thrownBy([&] { g.addUnaligned(dup); }),
                    testing::StartsWith("node's UID is already taken!"));
    }
    EXPECT_THAT(thrownBy([&] { g.add(TestNode(20, 0, 0)); }),
                testing::StartsWith("node's UID is already taken!"));
    EXPECT_EQ(g.getNumNodes(), 2);
    EXPECT_EQ(g.getNodeFor(GridPoint(20, 0, 0)).getIdx(), 0);
}

TEST(GridLinks, TheEleventhLinkFailsAndLeavesTheNodeUnchanged) {
    G g(20);
    for (int i = 0; i <= 11; ++i) g.add(TestNode(20 * i, 0, 0));
    for (int i = 1; i <= 10; ++i) g.connectUniDir(g[0], g[i]);
    EXPECT_EQ(g[0]._numNeighbors, 10);
    EXPECT_THAT(thrownBy([&] { g.connectUniDir(g[0], g[11]); }),
                testing::HasSubstr("number of neighbors out of bounds!"));
    EXPECT_EQ(g[0]._numNeighbors, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g[0]._neighbors[i], i + 1);

    // Both directions are checked before either is made.
    EXPECT_THAT(thrownBy([&] { g.connectBiDir(11, 0); }),
                testing::HasSubstr("number of neighbors out of bounds!"));
    // Node 11 had room for its own link, so making the directions one by one would have left a
    // one-way link from 11 to 0.
    EXPECT_EQ(g[11]._numNeighbors, 0);
}

TEST(GridLinks, DisconnectRemovesOnlyTheFirstMatchingEntryKeepingOrder) {
    G g(20);
    for (int i = 0; i < 4; ++i) g.add(TestNode(20 * i, 0, 0));
    g.connectUniDir(g[0], g[1]);
    g.connectUniDir(g[0], g[2]);
    g.connectUniDir(g[0], g[1]);
    g.connectUniDir(g[0], g[3]);

    // Removing a link that does not exist is a silent no-op. Repeated links are allowed, so 1, 2,
    // 1, 3 becomes 2, 1, 3 after one disconnect from node 1.
    g.disconnectUniDir(g[0], g[0]);
    EXPECT_EQ(g[0]._numNeighbors, 4);

    g.disconnectUniDir(g[0], g[1]);
    ASSERT_EQ(g[0]._numNeighbors, 3);
    EXPECT_THAT(std::vector<int>(g[0]._neighbors, g[0]._neighbors + 3), testing::ElementsAre(2, 1, 3));

    g.connectBiDir(2, 3);
    g.disconnectBiDir(3, 2);
    EXPECT_THAT(std::vector<int>(g[0]._neighbors, g[0]._neighbors + 3), testing::ElementsAre(2, 1, 3));
    EXPECT_EQ(g[2]._numNeighbors, 0);
    EXPECT_EQ(g[3]._numNeighbors, 0);
}

TEST(GridNeighbors, IterateInLinkOrder) {
    G g = squareGrid();
    const TestNode& corner = g.getNodeFor(GridPoint(0, 0, 0));
    // The order follows from how squareGrid links: dx = 0 comes before dx = 20, and dy rises
    // within each.
    EXPECT_THAT(neighborPositions(g, corner),
                testing::ElementsAre(GridPoint(0, 20, 0), GridPoint(20, 0, 0), GridPoint(20, 20, 0)));
    EXPECT_EQ(g.getNeighbor(corner, 1), GridPoint(20, 0, 0));
    EXPECT_EQ(&g.getNeighbor(corner.getIdx(), 2), &g.getNodeFor(GridPoint(20, 20, 0)));
    EXPECT_EQ(neighborPositions(g, g.getNodeFor(GridPoint(20, 20, 0))).size(), 8u);

    const G& cg = g;
    int count = 0;
    for (const TestNode& n : cg.neighbors(cg[4])) count += (n.z_cm == 0);
    EXPECT_EQ(count, 8);

    G lone(20);
    lone.add(TestNode(0, 0, 0));
    EXPECT_TRUE(neighborPositions(lone, lone[0]).empty());
}

TEST(GridRemove, UnlinksBothSidesAndDefersCompaction) {
    G g(20);
    for (int i = 0; i < 5; ++i) g.add(TestNode(20 * i, 0, 0));
    // Node 2 has three symmetric links; 0 - 1 is a link not involving it.
    g.connectBiDir(2, 1);
    g.connectBiDir(2, 3);
    g.connectBiDir(4, 2);
    g.connectBiDir(0, 1);

    g.remove(g[2]);
    // The slot stays in the list with index -1, so the other nodes keep their indices and the
    // links between them stay valid until cleanup.
    EXPECT_EQ(g[2].getIdx(), -1);
    EXPECT_EQ(g[2]._numNeighbors, 0);
    EXPECT_FALSE(g.hasNodeFor(GridPoint(40, 0, 0)));
    EXPECT_EQ(g.getNumNodes(), 5);
    EXPECT_THAT(std::vector<int>(g[1]._neighbors, g[1]._neighbors + g[1]._numNeighbors),
                testing::ElementsAre(0));
    EXPECT_EQ(g[3]._numNeighbors, 0);
    EXPECT_EQ(g[4]._numNeighbors, 0);

    testing::internal::CaptureStderr();
    g.cleanup();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.getNumNodes(), 4);
    expectConsistent(g);
    // Old nodes 3 and 4 have moved down one slot each, to 2 and 3, and the key lookup has followed
    // them.
    EXPECT_EQ(g[2], GridPoint(60, 0, 0));
    EXPECT_EQ(g.getNodeFor(GridPoint(80, 0, 0)).getIdx(), 3);
}

TEST(GridCleanup, RenumbersLinksAndKeepsTheirOrder) {
    G g = squareGrid();
    std::vector<std::vector<GridPoint>> before;
    for (TestNode& n : g) before.push_back(neighborPositions(g, n));

    // Remove the corner (0, 0) and the middle of the far edge (40, 20).
    g.remove(g.getNodeFor(GridPoint(0, 0, 0)));
    g.remove(g.getNodeFor(GridPoint(40, 20, 0)));
    testing::internal::CaptureStderr();
    g.cleanup();
    testing::internal::GetCapturedStderr();

    ASSERT_EQ(g.getNumNodes(), 7);
    expectConsistent(g);
    // Maps new index to old: slots 0 and 7 are gone, so for example new node 6 was node 8.
    const std::vector<int> survivors = {1, 2, 3, 4, 5, 6, 8};
    for (int i = 0; i < 7; ++i) {
        std::vector<GridPoint> expected;
        for (const GridPoint& p : before[survivors[i]])
            if (!(p == GridPoint(0, 0, 0)) && !(p == GridPoint(40, 20, 0))) expected.push_back(p);
        EXPECT_EQ(neighborPositions(g, g[i]), expected) << g[i].asString();
    }
}

// The size in the log is 9 * 60 = 540 bytes divided by 1024 twice, or 0.000515 MB. Changing the
// size of TestNode changes this text, hence the assertion. Only the timings may vary.
TEST(GridCleanup, WithoutRemovedNodesChangesNothingAndLogsItsSteps) {
    static_assert(sizeof(TestNode) == 60);
    G g = squareGrid();
    const G before = g;
    const std::string out = captured([&] { g.cleanup(); });
    EXPECT_THAT(out, testing::MatchesRegex("\\[        Grid\\] memory: 0\\.000515 MB in 9 nodes\n"
                                           "\\[        Grid\\] running grid cleanup \\(took: [0-9]+ms\\)\n"
                                           "\\[        Grid\\] rebuilding UID hashes \\(took: [0-9]+ms\\)\n"
                                           "\\[        Grid\\] memory: 0\\.000515 MB in 9 nodes\n"));
    ASSERT_EQ(g.getNumNodes(), before.getNumNodes());
    for (int i = 0; i < g.getNumNodes(); ++i) {
        EXPECT_EQ(g[i].getIdx(), i);
        EXPECT_EQ(std::vector<int>(g[i]._neighbors, g[i]._neighbors + g[i]._numNeighbors),
                  std::vector<int>(before[i]._neighbors, before[i]._neighbors + before[i]._numNeighbors));
    }
}

// Removal finds the nodes to unlink through the removed node's own links, so the link from 0 to 1
// survives it. Cleanup has no valid new index for that entry and throws before changing anything,
// as the unchanged count and link show.
TEST(GridCleanup, FailsOnAOneWayLinkIntoARemovedNode) {
    G g(20);
    for (int i = 0; i < 3; ++i) g.add(TestNode(20 * i, 0, 0));
    g.connectUniDir(g[0], g[1]);
    g.connectBiDir(1, 2);
    g.remove(g[1]);
    testing::internal::CaptureStderr();
    const std::string msg = thrownBy([&] { g.cleanup(); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(msg, "grid cleanup: node (0.000000,0.000000,0.000000) links to the removed node "
                   "(20.000000,0.000000,0.000000)");
    EXPECT_EQ(g.getNumNodes(), 3);
    EXPECT_EQ(g[0]._neighbors[0], 1);
}

TEST(GridRemove, RemovingAgainKeepsTheKeyOfANodeAddedInItsPlace) {
    G g(20);
    g.add(TestNode(20, 0, 0));
    g.remove(g[0]);
    // (23, 4, 2) rounds to the key that node 0 has given up. Removing node 0 a second time must
    // not erase that key by position, or the new node could no longer be found.
    g.addUnaligned(TestNode(23, 4, 2));
    g.remove(g[0]);
    EXPECT_EQ(g.getNodePtrFor(GridPoint(20, 0, 0)), &g[1]);
}

TEST(GridBBox, CoversAllEntriesIncludingRemovedOnes) {
    G g(20);
    EXPECT_FALSE(g.getBBox().contains(Point3(0, 0, 0)));
    g.add(TestNode(0, 40, 380));
    g.addUnaligned(TestNode(33, 7, 100));
    g.add(TestNode(100, 20, 0));
    // Without a cleanup, the removed node's position still counts: it alone supplies the maximum x
    // of 100 and the minimum z of 0.
    g.remove(g[2]);
    const BBox3 bb = g.getBBox();
    EXPECT_EQ(bb.getMin(), Point3(0, 7, 0));
    EXPECT_EQ(bb.getMax(), Point3(100, 40, 380));
    EXPECT_EQ(g.getBBox(g[1]).getMin(), Point2(23, -3));
}

// These are the member functions nanoflann calls on a dataset to build and search a k-d tree.
TEST(GridDatasetAdaptor, ReadsNodesByIndex) {
    G g(20);
    g.add(TestNode(0, 0, 0));
    g.add(TestNode(20, 40, 380));
    EXPECT_EQ(g.kdtree_get_point_count(), 2u);
    EXPECT_EQ(g.kdtree_get_pt(1, 0), 20);
    EXPECT_EQ(g.kdtree_get_pt(1, 1), 40);
    EXPECT_EQ(g.kdtree_get_pt(1, 2), 380);
    EXPECT_THAT(thrownBy([&] { g.kdtree_get_pt(1, 3); }), testing::HasSubstr("index out of bounds"));
    const float p[3] = {23, 36, 380};
    // The distance is squared: 3 * 3 + 4 * 4 = 25, with no root taken.
    EXPECT_EQ(g.kdtree_distance(p, 1, 3), 25);
    int bb = 0;
    // Returning false tells nanoflann to compute the bounding box itself.
    EXPECT_FALSE(g.kdtree_get_bbox(bb));
}
