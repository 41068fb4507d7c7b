/*
 * Checks MyRecovery, which resamples with an inner scheme and then replaces part of the particles
 * with fresh ones drawn over the grid's nodes. The part is either a fixed share or follows the
 * collapse reported by a MyLikelihoodAverages, with the share as its upper limit. The fixture
 * builds a grid of two storeys and clouds that stand on one node with one known heading, so a
 * fresh particle is recognised by a different heading. The expected counts are exact, while places
 * and headings are random and get statistical tolerances.
 */
#include "app/filter/MyRecovery.h"

#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSystematic.h"
#include "tests/app/particles/TestGrids.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;
using Systematic = Orvel::ParticleFilterResamplingSystematic<MyState>;

// Every particle of the collapsed cloud has this heading; a fresh one has
// another with probability 1 - 2^-24 or so.
constexpr float CLOUD_HEADING = 1.0f;

// All particles of the same weight, every particle of the evaluation's likelihood.
class EqualLikelihood : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    double likelihood = 1;
    double evaluation(Particles& particles, const MyObservation&) override {
        for (auto& p : particles) p.weight = likelihood;
        return likelihood * static_cast<double>(particles.size());
    }
};

class MyRecoveryOnTwoStoreys : public ::testing::Test {
protected:
    Grid<MyGridNode> grid{20};
    void SetUp() override { buildTwoStoreys(grid); }

    // n particles on the node at (x, y, z) with the cloud's heading and the
    // pressure value hPa, of equal weight.
    Particles cloud(const std::size_t n, const float x, const float y, const float z, const double hPa = 0) {
        // The result is dereferenced unchecked below, so the coordinates must name a node that
        // buildTwoStoreys made.
        const MyGridNode* node = grid.getNodePtrFor(GridPoint(x, y, z));
        MyState s;
        s.pCur = static_cast<Point3>(*node);
        s.pOld = s.pCur;
        s.walkState = GridWalkState<MyGridNode>(node, Heading(CLOUD_HEADING));
        s.hPa = hPa;
        return Particles(n, Orvel::Particle<MyState>(s, 1.0 / static_cast<double>(n)));
    }

    static std::size_t freshCount(const Particles& particles) {
        std::size_t fresh = 0;
        for (const auto& p : particles) fresh += p.state.walkState.heading.getRAD() != CLOUD_HEADING;
        return fresh;
    }

    // The inner scheme gets the same argument in each recovery, so two runs that differ in seed
    // differ only in what the recovery itself draws.
    MyRecovery fixedShare(const double share, const uint64_t seed = 5) {
        return MyRecovery(std::make_unique<Systematic>(1), grid, share, seed);
    }
};

TEST_F(MyRecoveryOnTwoStoreys, ReplacesTheShareOfACollapsedCloudWithParticlesSpreadOverTheGrid) {
    const std::size_t n = 4000;
    // The pressure value 0.42 makes the expected results easy to tell apart: a fresh particle on
    // the lower storey keeps 0.42, one 4 m up gets 0.42 - 4 * 0.105 = 0.
    Particles particles = cloud(n, 100, 100, 0, 0.42);
    MyRecovery recovery = fixedShare(0.5);
    recovery.resample(particles);
    EXPECT_EQ(recovery.getInjected(), 2000u);
    EXPECT_EQ(freshCount(particles), 2000u);

    std::set<const MyGridNode*> nodes;
    std::size_t upstairs = 0;
    std::size_t turnedBack = 0;
    for (const auto& p : particles) {
        ASSERT_EQ(p.weight, 1.0 / static_cast<double>(n));
        if (p.state.walkState.heading.getRAD() == CLOUD_HEADING) continue;
        const MyGridNode* node = p.state.walkState.node;
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node, &grid[node->getIdx()]);
        ASSERT_EQ(p.state.pCur, static_cast<Point3>(*node));
        ASSERT_EQ(p.state.pOld, p.state.pCur);
        // The pressure reference of the cloud, moved by the height difference.
        ASSERT_NEAR(p.state.hPa, 0.42 - p.state.pCur.z / 100.0 * 0.105, 1e-6);
        nodes.insert(node);
        upstairs += p.state.pCur.z == 400;
        turnedBack += p.state.walkState.heading.getRAD() >= 3.14159265f;
    }
    // 2000 on 219 nodes, 100 of them upstairs: about 913 there, each node about 9 times.
    EXPECT_GE(nodes.size(), 210u);
    // A binomial count with p = 100 / 219 = 0.457 has a standard deviation of about 22, so five of
    // them allow about 111 either way.
    EXPECT_NEAR(static_cast<double>(upstairs), 2000.0 * 100 / 219, 5 * std::sqrt(2000 * 0.457 * 0.543));
    // Headings drawn evenly over the full circle put half of the 2000 at pi or above, again within
    // five standard deviations, about 112.
    EXPECT_NEAR(static_cast<double>(turnedBack), 1000.0, 5 * std::sqrt(2000 * 0.25));
}

TEST_F(MyRecoveryOnTwoStoreys, ChoosesTheReplacedParticlesOverTheWholeSetNotABlock) {
    // The systematic scheme leaves 500 copies of A before 500 of B.
    Particles particles = cloud(500, 100, 100, 0);
    const Particles b = cloud(500, 600, 100, 400);
    particles.insert(particles.end(), b.begin(), b.end());
    // 200 of the 1000 are replaced. Taken as a block from the front they would leave 300 of A and
    // 500 of B, well outside the tolerance of 40 used below.
    MyRecovery recovery = fixedShare(0.2);
    recovery.resample(particles);
    std::size_t keptA = 0;
    std::size_t keptB = 0;
    for (const auto& p : particles) {
        if (p.state.walkState.heading.getRAD() != CLOUD_HEADING) continue;
        (p.state.pCur.z == 0 ? keptA : keptB) += 1;
    }
    EXPECT_EQ(keptA + keptB, 800u);
    // Hypergeometric: 400 each, spread about 6.
    EXPECT_NEAR(static_cast<double>(keptA), 400.0, 40.0);
}

TEST_F(MyRecoveryOnTwoStoreys, ShareZeroIsTheInnerSchemeAlone) {
    std::vector<double> weights = {0.1, 0.4, 0.2, 0.3};
    Particles a;
    for (const float x : {0.0f, 40.0f, 80.0f, 120.0f}) {
        Particles one = cloud(1, x, 100, 0);
        a.push_back(one.front());
    }
    for (std::size_t i = 0; i < a.size(); ++i) a[i].weight = weights[i];
    Particles b = a;
    MyRecovery recovery = fixedShare(0.0);
    // Built with the same argument as the scheme inside fixedShare, so both make the same draws.
    // The four particles stand on different nodes, so equal positions mean that the same particles
    // were picked.
    Systematic plain(1);
    recovery.resample(a);
    plain.resample(b);
    EXPECT_EQ(recovery.getInjected(), 0u);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].state.pCur, b[i].state.pCur) << i;
}

TEST_F(MyRecoveryOnTwoStoreys, TheSeedAloneDecidesWhichParticlesAndWhereTo) {
    const auto run = [&](const uint64_t seed) {
        Particles particles = cloud(300, 100, 100, 0);
        MyRecovery recovery = fixedShare(0.3, seed);
        recovery.resample(particles);
        // The second pass also covers the random state that the recovery carries over from the
        // first.
        recovery.resample(particles);
        std::vector<std::pair<int, float>> result;
        for (const auto& p : particles)
            result.emplace_back(p.state.walkState.node->getIdx(), p.state.walkState.heading.getRAD());
        return result;
    };
    EXPECT_EQ(run(9), run(9));
    EXPECT_NE(run(9), run(10));
}

TEST_F(MyRecoveryOnTwoStoreys, AdaptiveInjectsNothingWhileTheLikelihoodHoldsAndMoreAsItCollapses) {
    const std::size_t n = 1000;
    auto inner = std::make_unique<EqualLikelihood>();
    EqualLikelihood* likelihood = inner.get();
    MyLikelihoodAverages averages(std::move(inner), 0.1, 0.001);
    MyRecovery recovery(std::make_unique<Systematic>(1), grid, 0.3, averages, 5);
    Particles particles = cloud(n, 100, 100, 0);
    const auto update = [&](const double l) {
        likelihood->likelihood = l;
        // Has to come before the resampling, which takes its share from the collapse that this
        // evaluation has just brought up to date.
        averages.evaluation(particles, MyObservation{});
        recovery.resample(particles);
        return recovery.getInjected();
    };

    for (int i = 0; i < 20; ++i) ASSERT_EQ(update(1e-10), 0u) << "steady, update " << i;
    EXPECT_EQ(freshCount(particles), 0u);

    // The first collapsed update: short term 0.9001, long term 0.999001 of the level.
    EXPECT_EQ(update(1e-13), 99u);
    // The collapse is 1 - 0.9001 / 0.999001, just under 0.099, so 1000 particles give 98.9999 and
    // the count is not cut down to 98. The fresh count equals the injected one only because the
    // cloud held no fresh particles before.
    EXPECT_EQ(freshCount(particles), 99u);
    std::size_t last = 99;
    // Three updates are as many as can still grow: they inject about 188, then 269, then the cap
    // of 300 in place of 341. A fourth would stay at 300 and fail the comparison.
    for (int i = 0; i < 3; ++i) {
        const std::size_t injected = update(1e-13);
        EXPECT_GT(injected, last) << "collapsed, update " << i;
        last = injected;
    }
    // Capped by the share.
    for (int i = 0; i < 10; ++i) update(1e-13);
    EXPECT_EQ(update(1e-13), 300u);

    // The likelihood back at its level: the short-term average overtakes the long-term one.
    for (int i = 0; i < 40; ++i) update(1e-10);
    // Forty updates are barely enough. After the 15 collapsed ones the fast average is near 0.21
    // of the level and the slow one near 0.985, and they cross at about the 39th update.
    EXPECT_EQ(update(1e-10), 0u);
}

TEST_F(MyRecoveryOnTwoStoreys, RefusesAShareOutOfRangeNoSchemeAndAnEmptyGrid) {
    for (const double share : {-0.1, 1.5, std::nan("")}) {
        EXPECT_NE(thrown([&] { fixedShare(share); }).find("recovery share must lie in [0, 1]"),
                  std::string::npos)
            << share;
    }
    EXPECT_NE(thrown([&] { MyRecovery(nullptr, grid, 0.1, 1); }).find("resampling scheme to wrap"),
              std::string::npos);
    // Without nodes there is no place to draw a fresh particle from. The constructor alone runs
    // here, so the refusal must come before any resampling.
    const Grid<MyGridNode> empty(20);
    EXPECT_NE(thrown([&] { MyRecovery(std::make_unique<Systematic>(1), empty, 0.1, 1); }).find("no nodes"),
              std::string::npos);
}

} // namespace

// A fresh particle's pressure value follows the recovery's hPa per metre, as
// the transition's does.
TEST_F(MyRecoveryOnTwoStoreys, FreshParticlesTakeThePressureChangeAtTheRecoverysRate) {
    for (const float hPaPerM : {MyTransition::DEFINED_HPA_PER_M, 0.25f}) {
        SCOPED_TRACE(hPaPerM);
        Particles particles = cloud(400, 100, 100, 0, 0.42);
        MyRecovery recovery = fixedShare(0.5);
        // Set before resampling, since the fresh particles get their pressure values there. At
        // 0.25 one on the upper storey ends at 0.42 - 4 * 0.25 = -0.58.
        recovery.hPaPerM = hPaPerM;
        recovery.resample(particles);
        std::size_t upstairs = 0;
        for (const auto& p : particles) {
            if (p.state.walkState.heading.getRAD() == CLOUD_HEADING) continue;
            ASSERT_NEAR(p.state.hPa, 0.42 - p.state.pCur.z / 100.0 * hPaPerM, 1e-6);
            upstairs += p.state.pCur.z == 400;
        }
        // On the lower storey the height difference is 0 and the rate drops out, so without fresh
        // particles upstairs the check above would prove nothing about it.
        EXPECT_GT(upstairs, 0u);
    }
}
