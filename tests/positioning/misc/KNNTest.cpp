/*
 * Tests the kd-tree index KNN over two kinds of data set, a Grid and a KNNArray wrapped around a
 * node vector. Each data set is filled first and the index built over it afterwards; queries then
 * return indices into that data set together with squared distances, while getNearestDistance
 * returns the plain distance. Results are checked against hand-computed values, a brute-force scan
 * of all nodes, and each other. Empty data and malformed queries must throw.
 */
#include "positioning/misc/KNN.h"
#include "positioning/grid/Grid.h"
#include "positioning/misc/KNNArray.h"
#include "tests/positioning/grid/TestNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Nodes = std::vector<TestNode>;
using ArrayKNN = KNN<KNNArray<Nodes>, 3, float>;

// Builds the index with its log line swallowed.
template <typename DataSet>
struct QuietKNN {
    std::string log;
    std::unique_ptr<KNN<DataSet, 3, float>> knn;
    // Capturing spans just the construction, so log holds what the build wrote to standard error
    // and later output is unaffected.
    explicit QuietKNN(const DataSet& data) {
        testing::internal::CaptureStderr();
        knn = std::make_unique<KNN<DataSet, 3, float>>(data);
        log = testing::internal::GetCapturedStderr();
    }
};

// Stays in float and leaves out the root, to be comparable with the distances that get() reports.
float squaredDistance(const GridPoint& a, const float* p) {
    const float dx = a.x_cm - p[0], dy = a.y_cm - p[1], dz = a.z_cm - p[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

TEST(KNN, NearestPointsComeSortedWithSquaredDistances) {
    const Nodes nodes = {TestNode(0, 0, 0), TestNode(100, 0, 0), TestNode(0, 300, 0)};
    const KNNArray<Nodes> arr(nodes);
    QuietKNN<KNNArray<Nodes>> q(arr);

    // The node at x = 100 is 40 away and the one at x = 0 is 60; get() below reports the same two
    // as 1600 and 3600.
    EXPECT_FLOAT_EQ(q.knn->getNearestDistance({60, 0, 0}), 40);

    const float p[3] = {60, 0, 0};
    size_t idx[2];
    float dist[2];
    EXPECT_EQ(q.knn->get(p, 2, idx, dist), 2u);
    EXPECT_EQ(idx[0], 1u);
    EXPECT_EQ(idx[1], 0u);
    EXPECT_FLOAT_EQ(dist[0], 1600);
    EXPECT_FLOAT_EQ(dist[1], 3600);

    const float onPoint[3] = {0, 300, 0};
    EXPECT_EQ(q.knn->get(onPoint, 1, idx, dist), 1u);
    EXPECT_EQ(idx[0], 2u);
    EXPECT_EQ(dist[0], 0);

    // More neighbours than points: only as many results as there are points.
    size_t many[5];
    float manyDist[5];
    // Just the first three entries are checked against the return value; a caller must not read
    // beyond the returned count.
    EXPECT_EQ(q.knn->get(p, 5, many, manyDist), 3u);
    EXPECT_EQ(many[2], 2u);
}

TEST(KNN, LogsTheBuildAsATimedStep) {
    Nodes nodes;
    // Fills 25 columns and 10 rows, from (0, 0) to (480, 180), without duplicates.
    for (int i = 0; i < 250; ++i) nodes.emplace_back(20 * (i % 25), 20 * (i / 25), 0);
    const KNNArray<Nodes> arr(nodes);
    QuietKNN<KNNArray<Nodes>> q(arr);
    EXPECT_THAT(q.log, testing::MatchesRegex(
                           "\\[         KNN\\] building kd-tree for 250 elements \\(took: [0-9]+ms\\)\n"));
}

TEST(KNN, RejectsAnEmptyDataSetAndBadQueries) {
    const Nodes none;
    const KNNArray<Nodes> empty(none);
    try {
        ArrayKNN knn(empty);
        FAIL() << "built an index over nothing";
    } catch (const Exception& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("cannot build a kd-tree over an empty data set"));
    }

    const Nodes one = {TestNode(0, 0, 0)};
    const KNNArray<Nodes> arr(one);
    QuietKNN<KNNArray<Nodes>> q(arr);
    const float p[3] = {1, 2, 3};
    size_t idx;
    float dist;
    // Asking for zero neighbours is an error, not an empty result.
    EXPECT_THROW(q.knn->get(p, 0, &idx, &dist), Exception);
    // The point needs three coordinates; two are refused.
    EXPECT_THROW(q.knn->getNearestDistance({1, 2}), Exception);
}

TEST(KNN, GridQueriesMatchBruteForce) {
    Grid<TestNode> g(20);
    std::mt19937 rnd(7);
    std::uniform_int_distribution<int> cell(0, 40);
    std::uniform_real_distribution<float> coord(-50, 900);
    // The 600 draws fall on 41 by 41 cells in three storeys and may repeat, hence the check before
    // adding.
    for (int i = 0; i < 600; ++i) {
        const TestNode n(20 * cell(rnd), 20 * cell(rnd), 380 * (i % 3));
        if (!g.hasNodeFor(n)) g.add(n);
    }
    // Off-raster nodes as a stair would have them.
    for (int i = 0; i < 30; ++i) {
        // The first of these, (300, 100, 0), lies on the raster and may already be taken.
        const TestNode n(300 + 9 * i, 100, 14 * i);
        if (!g.hasNodeFor(n)) g.addUnaligned(n);
    }
    // Built after the last node is added, so that the tree covers the stair nodes too.
    QuietKNN<Grid<TestNode>> q(g);

    for (int t = 0; t < 200; ++t) {
        const float p[3] = {coord(rnd), coord(rnd), coord(rnd)};
        std::vector<float> brute;
        for (const TestNode& n : g) brute.push_back(squaredDistance(n, p));
        std::sort(brute.begin(), brute.end());

        size_t idx[8];
        float dist[8];
        ASSERT_EQ(q.knn->get(p, 8, idx, dist), 8u);
        // Ranks are compared by distance, not by index, because nodes at equal distance may come
        // in either order.
        for (int k = 0; k < 8; ++k) {
            EXPECT_FLOAT_EQ(dist[k], brute[k]);
            // Shows that a returned index is the node's position in the grid, not just that the
            // distance is right.
            EXPECT_FLOAT_EQ(dist[k], squaredDistance(g[static_cast<int>(idx[k])], p));
        }
        EXPECT_FLOAT_EQ(q.knn->getNearestDistance({p[0], p[1], p[2]}), std::sqrt(brute[0]));
    }
}

// A kd-tree over the grid and one over a vector of the same nodes in the same
// order read them through one adaptor: on a raster, where most queries have
// ties, they return the same indices in the same order.
TEST(KNN, GridAndNodeVectorAnswerAlikeOnTies) {
    Grid<TestNode> g(20);
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 9; ++y)
            for (const int z : {0, 380}) g.add(TestNode(20 * x, 20 * y, z));
    // Copied in grid order, so index i means the same node in both data sets.
    const Nodes copy(g.begin(), g.end());
    const KNNArray<Nodes> arr(copy);
    QuietKNN<Grid<TestNode>> onGrid(g);
    QuietKNN<KNNArray<Nodes>> onVector(arr);

    struct Query {
        float p[3];
    };
    // The first point is the centre of a raster cell, with four nodes tied at 200; the second also
    // lies halfway between the storeys, with eight tied at 36300. The fifth lies outside the
    // nodes.
    const std::vector<Query> queries = {{{10, 10, 0}},     {{110, 90, 190}}, {{0, 0, 0}},
                                        {{230, 170, 380}}, {{-40, 50, 500}}, {{100, 100, 0}}};
    for (const Query& q : queries) {
        SCOPED_TRACE(testing::Message() << q.p[0] << "," << q.p[1] << "," << q.p[2]);
        size_t idxGrid[12], idxVector[12];
        float distGrid[12], distVector[12];
        ASSERT_EQ(onGrid.knn->get(q.p, 12, idxGrid, distGrid), 12u);
        ASSERT_EQ(onVector.knn->get(q.p, 12, idxVector, distVector), 12u);
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(idxGrid[k], idxVector[k]) << "rank " << k;
            EXPECT_EQ(distGrid[k], distVector[k]) << "rank " << k;
            // Exact equality works here because all coordinates are whole numbers and their
            // squared sums are small enough for float to hold without rounding.
            EXPECT_EQ(distGrid[k], squaredDistance(g[static_cast<int>(idxGrid[k])], q.p)) << "rank " << k;
        }
    }

    for (const int dim : {0, 1, 2}) EXPECT_EQ(g.kdtree_get_pt(5, dim), arr.kdtree_get_pt(5, dim));
    // Valid dimensions are 0 to 2; both data sets must refuse a fourth one.
    EXPECT_THROW(g.kdtree_get_pt(0, 3), Exception);
    EXPECT_THROW(arr.kdtree_get_pt(0, 3), Exception);
}
