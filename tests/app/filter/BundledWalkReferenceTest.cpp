// The evaluation's walker on the bundled building against a plain reference
// written here from the domain rules: every candidate weight must have the
// same bits, and getDestination must pick the same node and heading as the
// reference walk, draw for draw, for starts all over the building (storeys,
// stairs, landings, next to walls), including walks that restart and finally
// give up the requested heading.
//
// The walker's distributions are shared by the process; only the second test
// draws from them, so the reference's own fresh distributions stay in step.

#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "positioning/geo/Angle.h"
#include "positioning/geo/Heading.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "positioning/math/distribution/Normal.h"
#include "positioning/math/distribution/Uniform.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using TheGrid = Grid<MyGridNode>;
using State = GridWalkState<MyGridNode>;

const std::string BUNDLED = std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/plan.svg";

// 0 for the start itself, 0.5 straight above or below it, else the normal
// density (sigma 15 degrees, in float) of the angle between the direction
// start -> candidate and the heading, times imp^5 in double.
double referenceWeight(const MyGridNode& start, const MyGridNode& cand, const Heading head) {
    if (cand.x_cm == start.x_cm && cand.y_cm == start.y_cm) return cand.z_cm == start.z_cm ? 0.0 : 0.5;
    float dir = std::atan2(cand.y_cm - start.y_cm, cand.x_cm - start.x_cm);
    if (dir < 0) dir = static_cast<float>(dir + 2 * std::numbers::pi);
    float diff = std::abs(dir - head.getRAD());
    if (diff > std::numbers::pi) diff = static_cast<float>(2 * std::numbers::pi - diff);
    const float sigma = static_cast<float>(15.0f / 180.0f * std::numbers::pi);
    const float norm = static_cast<float>(1.0 / (sigma * std::sqrt(2.0 * std::numbers::pi)));
    const float z = diff / sigma;
    const float density = std::exp(static_cast<float>(-0.5 * z * z)) * norm;
    return density * std::pow(static_cast<double>(cand.imp), 5.0);
}

// The control-driven walk, step by step as the domain describes it.
class ReferenceWalker {
public:
    State getDestination(const TheGrid& grid, const State& start, const float distance_m,
                         const float headChange_rad) {
        const float walk_m = 2 * dWalk.draw() * distance_m;
        const float change_rad = headChange_rad * dHead.draw();
        return walk(grid, start, walk_m, change_rad);
    }

    int randomHeadings = 0;

private:
    State walk(const TheGrid& grid, const State& start, const float distance_m, const float headChange_rad) {
        int retries = 5;
        float walked_m = 0;
        State cur = start;
        Heading reqHeading = start.heading + headChange_rad;
        while (distance_m > walked_m) {
            std::vector<std::pair<const MyGridNode*, double>> cum;
            double sum = 0;
            for (const MyGridNode& n : grid.neighbors(*cur.node)) {
                sum += referenceWeight(*start.node, n, reqHeading);
                cum.emplace_back(&n, sum);
            }
            if (sum < 0.1 && --retries >= 0) {
                walked_m = 0;
                cur = start;
                if (retries == 0) {
                    reqHeading = Heading(dChange.draw());
                    ++randomHeadings;
                }
                continue;
            }
            std::uniform_real_distribution<double> uniform(0, sum);
            const double r = uniform(gen);
            const auto it =
                std::find_if(cum.begin(), cum.end(), [r](const auto& e) { return e.second >= r; });
            EXPECT_TRUE(it != cum.end());
            walked_m += it->first->getDistanceInMeter(*cur.node);
            cur.node = it->first;
        }
        cur.distanceWalked_m = std::numeric_limits<float>::quiet_NaN();
        cur.headingChange_rad = std::numeric_limits<float>::quiet_NaN();
        cur.heading = reqHeading;
        return cur;
    }

    Distribution::Normal<float> dWalk{1, 0.5};
    Distribution::Normal<float> dHead{1, 0.01};
    Distribution::Uniform<float> dChange{Angle::degToRad(0), Angle::degToRad(359)};
    std::minstd_rand gen{1};
};

class BundledWalk : public ::testing::Test {
protected:
    static inline std::unique_ptr<TheGrid> grid;

    static void SetUpTestSuite() {
        grid = std::make_unique<TheGrid>(MiscSettings::gridSize_cm);
        Helper::buildTheGrid(*grid, Helper::getFloors(BUNDLED));
    }
    static void TearDownTestSuite() { grid.reset(); }
};

} // namespace

TEST_F(BundledWalk, CandidateWeightsHaveTheReferenceBits) {
    const GridWalkSimpleControl<MyGridNode> walker;
    const float headings[] = {0.0f, 0.1f, 0.785398f, 1.5707964f, 3.1415927f, 4.0f, 6.2831855f};
    int compared = 0;
    int offRaster = 0;
    for (int i = 0; i < grid->getNumNodes(); i += 61) {
        const MyGridNode& start = (*grid)[i];
        // the start's neighbours and theirs: the candidates of a walk's first hops
        for (const MyGridNode& a : grid->neighbors(start)) {
            for (const MyGridNode& b : grid->neighbors(a)) {
                for (const float h : headings) {
                    const double got = walker.getProbability(start, b, Heading(h));
                    const double want = referenceWeight(start, b, Heading(h));
                    ASSERT_EQ(std::bit_cast<uint64_t>(want), std::bit_cast<uint64_t>(got))
                        << start.asString() << " -> " << b.asString() << " heading " << h;
                    ++compared;
                    offRaster += std::fmod(b.x_cm, 20.0f) != 0 || std::fmod(b.y_cm, 20.0f) != 0;
                }
            }
        }
    }
    EXPECT_GT(compared, 100000);
    // stair nodes lie off the storey raster
    EXPECT_GT(offRaster, 0);
}

TEST_F(BundledWalk, DestinationsFollowTheReferenceWalkDrawForDraw) {
    GridWalkSimpleControl<MyGridNode> walker;
    ReferenceWalker reference;
    std::minstd_rand gen(99);
    std::uniform_int_distribution<int> node(0, grid->getNumNodes() - 1);
    std::uniform_real_distribution<float> heading(0.0f, 6.2831855f);
    std::uniform_real_distribution<float> change(-3.0f, 3.0f);
    const float distances_m[] = {0.0f, 0.71f, 1.42f, 2.13f};

    int moved = 0;
    State last;
    for (int i = 0; i < 30000; ++i) {
        // Runs of four walks: from a random node, then on from where the last one ended.
        const State start = (i % 4 == 0) ? State(&(*grid)[node(gen)], Heading(heading(gen))) : last;
        const float dist_m = distances_m[i % 4];
        const float change_rad = (i % 3 == 0) ? 0.0f : change(gen);
        const State got = walker.getDestination(*grid, start, dist_m, change_rad);
        const State want = reference.getDestination(*grid, start, dist_m, change_rad);
        ASSERT_EQ(want.node, got.node) << "walk " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(want.heading.getRAD()),
                  std::bit_cast<uint32_t>(got.heading.getRAD()))
            << "walk " << i;
        ASSERT_TRUE(std::isnan(got.distanceWalked_m) && std::isnan(got.headingChange_rad));
        moved += (got.node != start.node);
        last = got;
    }
    EXPECT_GT(moved, 20000);
    // some walks found too little mass five times over and took a random heading
    EXPECT_GT(reference.randomHeadings, 0);
}
