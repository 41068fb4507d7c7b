// The filter on threads, on a small grid of two storeys and a ramp: with
// particle streams every particle's state, weight and estimate is the same
// to the bit for 1, 2, 3 and 8 threads and on every run; with the engines
// the evaluation and the resampling copy on threads change nothing at all.

#include "Orvel/math/filter/particles/ParticleFilter.h"
#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "Orvel/os/Parallel.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyInitializer.h"
#include "app/filter/MyTransition.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "tests/app/particles/TestGrids.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Filter = Orvel::ParticleFilter<MyState, MyControl, MyObservation>;

// Every bit of a particle set and of an estimate, in order.
std::vector<uint64_t> bitsOf(const std::vector<Orvel::Particle<MyState>>& particles, const MyState& est) {
    std::vector<uint64_t> bits;
    const auto add = [&](const Point3& p) {
        bits.push_back(std::bit_cast<uint32_t>(p.x));
        bits.push_back(std::bit_cast<uint32_t>(p.y));
        bits.push_back(std::bit_cast<uint32_t>(p.z));
    };
    for (const Orvel::Particle<MyState>& p : particles) {
        bits.push_back(static_cast<uint64_t>(p.state.walkState.node->getIdx()));
        bits.push_back(std::bit_cast<uint32_t>(p.state.walkState.heading.rad));
        add(p.state.pCur);
        add(p.state.pOld);
        bits.push_back(std::bit_cast<uint64_t>(p.state.hPa));
        bits.push_back(std::bit_cast<uint64_t>(p.weight));
    }
    add(est.pCur);
    bits.push_back(std::bit_cast<uint64_t>(est.hPa));
    return bits;
}

class ParallelFilterOnTwoStoreys : public ::testing::Test {
protected:
    static constexpr uint32_t PARTICLES = 3000;
    Grid<MyGridNode> grid{20};

    void SetUp() override { buildTwoStoreys(grid); }

    // Ten updates of a filter whose transition draws from particle streams
    // (or the walker's own engines) and whose components run on `threads`
    // threads: the bits after every update.
    std::vector<std::vector<uint64_t>> run(const unsigned threads, const bool streams) {
        const Orvel::Parallel parallel(threads);
        GridWalkScatter scatter;
        scatter.seed = 77;
        scatter.heading_change_noise_rad = 0.3f;
        GridWalkSimpleControl<MyGridNode> walker(scatter);

        auto initializer = std::make_unique<MyInitializer>(grid);
        initializer->setSeed(77);
        Filter pf(PARTICLES, std::move(initializer));
        auto transition = std::make_unique<MyTransition>(grid, walker);
        if (streams) transition->useParticleStreams(walker, 77, parallel);
        pf.setTransition(std::move(transition));
        auto evaluation = std::make_unique<MyEvaluation>();
        evaluation->setUsage(false, true, true, true, false);
        evaluation->setHeading(40, 0);
        evaluation->setParallel(&parallel);
        pf.setEvaluation(std::move(evaluation));
        auto resampling = std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>();
        resampling->setParallel(&parallel);
        pf.setResampling(std::move(resampling));
        pf.setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>());
        // Resampled in every update, as the defined evaluation is.
        pf.setNEffThreshold(1.0);

        StepObservation steps;
        TurnObservation turns;
        BarometerObservation baro(0.0);
        MyObservation obs;
        obs.step = &steps;
        obs.turn = &turns;
        obs.orientation.present = true;
        std::vector<std::vector<uint64_t>> updates;
        for (int u = 0; u < 10; ++u) {
            MyControl ctrl;
            ctrl.walked_m = 0.4f + 0.1f * static_cast<float>(u % 4);
            ctrl.headingChange_rad = u % 3 == 0 ? 0.5f : -0.2f;
            // A climb halfway: the pressure change sorts the storeys apart.
            baro.hpa = u < 5 ? 0.0f : -0.3f;
            obs.barometer = &baro;
            obs.orientation.values[0] = static_cast<float>(30 * u);
            const MyState est = pf.update(&ctrl, obs);
            updates.push_back(bitsOf(pf.getParticles(), est));
        }
        return updates;
    }
};

} // namespace

TEST_F(ParallelFilterOnTwoStoreys, particleStreamsGiveTheSameBitsForAnyThreadCountAndEveryRun) {
    const auto one = run(1, true);
    for (const unsigned threads : {2u, 3u, 8u, 1u}) {
        const auto other = run(threads, true);
        ASSERT_EQ(other.size(), one.size());
        for (size_t u = 0; u < one.size(); ++u)
            EXPECT_EQ(other[u], one[u]) << threads << " threads, update " << u + 1;
    }
}

TEST_F(ParallelFilterOnTwoStoreys, particleStreamsMoveTheParticlesApartFromTheEngines) {
    // Not a copy of the engines' walk: the streams draw other numbers, and
    // spread the particles over other nodes.
    EXPECT_NE(run(1, true), run(1, false));
}

TEST_F(ParallelFilterOnTwoStoreys, enginesWithTheEvaluationAndResamplingOnThreadsChangeNoBit) {
    // The walker's engines are its own (scatter.seed), so every run starts them afresh.
    const auto one = run(1, false);
    EXPECT_EQ(run(8, false), one);
    EXPECT_EQ(run(3, false), one);
}

TEST(Parallel, coversEveryItemOnceWithThreadIndicesBelowTheCount) {
    for (const unsigned threads : {1u, 2u, 5u}) {
        const Orvel::Parallel parallel(threads);
        EXPECT_EQ(parallel.threads(), threads);
        for (const size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{10000}}) {
            std::vector<int> hits(n, 0);
            std::vector<int> badThread(1, 0);
            parallel.forRanges(n, 16, [&](const size_t begin, const size_t end, const unsigned thread) {
                if (thread >= threads) badThread[0] = 1;
                for (size_t i = begin; i < end; ++i) ++hits[i];
            });
            EXPECT_EQ(badThread[0], 0);
            EXPECT_EQ(std::vector<int>(n, 1), hits) << threads << " threads, " << n << " items";
        }
    }
    EXPECT_EQ(Orvel::Parallel(0).threads(), Orvel::Parallel::cores());
}
