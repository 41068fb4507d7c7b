#include "app/filter/MyTransition.h"
#include "positioning/geo/Angle.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

// The motion a particle carries is learnt only through the weighting: a
// walker whose true stride or gyroscope differs from the control's is
// followed by a position likelihood around its true track, and the cloud's
// carried values must settle on the truth.

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

// A level room of nx × ny nodes 20 cm apart, each linked to its eight
// neighbours.
void addRoom(Grid<MyGridNode>& grid, const int nx, const int ny) {
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            grid.add(MyGridNode(static_cast<float>(20 * i), static_cast<float>(20 * j), 0.0f));
    const auto idx = [ny](const int i, const int j) { return i * ny + j; };
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            for (const auto& [di, dj] : {std::pair{1, -1}, {1, 0}, {1, 1}, {0, 1}}) {
                const int a = i + di;
                const int b = j + dj;
                if (a < nx && b >= 0 && b < ny) grid.connectBiDir(idx(i, j), idx(a, b));
            }
        }
    }
}

struct Track {
    float x_cm;
    float y_cm;
};

// Walks exactly the distance it is asked to along the requested heading, to
// the node nearest to where that ends, or stays where it would leave the
// room: what a particle walks shows undistorted, unlike the grid walk, whose
// hops wind around the heading and cover less ground the longer the walk.
class StraightWalker : public GridWalk<MyGridNode> {
public:
    GridWalkState<MyGridNode> getDestination(Grid<MyGridNode>& grid, const GridWalkState<MyGridNode>& start,
                                             const float distance_m, const float headChange_rad) override {
        const Heading heading = start.heading + headChange_rad;
        const float x = start.node->x_cm + distance_m * 100 * std::cos(heading.getRAD());
        const float y = start.node->y_cm + distance_m * 100 * std::sin(heading.getRAD());
        const MyGridNode* end =
            grid.getNodePtrFor(GridPoint(20 * std::round(x / 20), 20 * std::round(y / 20), 0));
        return GridWalkState<MyGridNode>(end != nullptr ? end : start.node, heading);
    }
};

// A room 60 m long and 12 m wide.
class CarriedMotion : public ::testing::Test {
protected:
    static constexpr int PARTICLES = 1500;
    static constexpr uint64_t UPDATE_MS = 1000;

    Grid<MyGridNode> grid{20};
    int width = 60;
    StraightWalker walker;

    void SetUp() override { addRoom(grid, 300, width); }

    // Particles at the start, all heading along +x as the walker does.
    Particles atStart(const Track& start) const {
        const MyGridNode& node = grid.getNodeFor(GridPoint(start.x_cm, start.y_cm, 0));
        Particles ps(PARTICLES);
        for (Orvel::Particle<MyState>& p : ps) {
            p.state.pCur = static_cast<Point3>(node);
            p.state.pOld = p.state.pCur;
            p.state.walkState = GridWalkState<MyGridNode>(&node, Heading(0.0f));
            p.weight = 1.0 / PARTICLES;
        }
        return ps;
    }

    // Weights every particle by its distance to the walker and draws the set
    // anew in proportion.
    static void weighAndResample(Particles& ps, const Track& truth, std::mt19937& gen) {
        constexpr double SIGMA_CM = 150;
        std::vector<double> w;
        for (const Orvel::Particle<MyState>& p : ps) {
            const double dx = p.state.pCur.x - truth.x_cm;
            const double dy = p.state.pCur.y - truth.y_cm;
            w.push_back(std::exp(-0.5 * (dx * dx + dy * dy) / (SIGMA_CM * SIGMA_CM)));
        }
        std::discrete_distribution<size_t> pick(w.begin(), w.end());
        Particles drawn;
        for (size_t i = 0; i < ps.size(); ++i) drawn.push_back(ps[pick(gen)]);
        ps = std::move(drawn);
    }

    template <typename Field>
    static double mean(const Particles& ps, Field field) {
        double sum = 0;
        for (const Orvel::Particle<MyState>& p : ps) sum += p.state.*field;
        return sum / static_cast<double>(ps.size());
    }

    // The cloud's mean position less the walker's, cm: along the track and across it.
    struct Offset {
        double along_cm;
        double across_cm;
    };

    // Walks straight along +x, `true_m` per update, while the control says
    // `control_m` and a gyroscope turning `drift_radPerS` without a turn of
    // the walker; returns the final particles and their mean's offset.
    std::pair<Particles, Offset> follow(MyTransition& t, const float true_m, const float control_m,
                                        const float drift_radPerS, const int updates) {
        Track truth{200, static_cast<float>(width / 2 * 20)};
        Particles ps = atStart(truth);
        std::mt19937 gen(5);
        for (int u = 0; u < updates; ++u) {
            t.setCurrentTime(1000 + UPDATE_MS * static_cast<uint64_t>(u));
            const MyControl control{control_m, drift_radPerS * static_cast<float>(UPDATE_MS) / 1000.0f};
            t.transition(ps, &control);
            truth.x_cm += true_m * 100;
            weighAndResample(ps, truth, gen);
        }
        double x = 0;
        double y = 0;
        for (const Orvel::Particle<MyState>& p : ps) {
            x += p.state.pCur.x / PARTICLES;
            y += p.state.pCur.y / PARTICLES;
        }
        return {ps, Offset{x - truth.x_cm, y - truth.y_cm}};
    }
};

MyCarriedMotion stepScale() {
    MyCarriedMotion c;
    c.step_scale_sigma = 0.2f;
    c.step_scale_walk = 0.01f;
    c.step_scale_max = 2.0f;
    c.seed = 3;
    return c;
}

} // namespace

// Two steps of 0.85 m per update, counted as two of 0.71 m.
TEST_F(CarriedMotion, StepScaleSettlesOnTheWalkersStride) {
    MyTransition longer(grid, walker);
    longer.carry(stepScale());
    const auto [ps, offset] = follow(longer, 1.70f, 1.42f, 0.0f, 30);
    EXPECT_NEAR(mean(ps, &MyState::stepScale), 0.85 / 0.71, 0.05);
    for (const Orvel::Particle<MyState>& p : ps) {
        EXPECT_GE(p.state.stepScale, 0.5f);
        EXPECT_LE(p.state.stepScale, 2.0f);
        EXPECT_EQ(p.state.turnBias_radPerS, 0.0f);
    }

    // Without the scale the cloud falls behind the walker, by 0.28 m per update.
    MyTransition plain(grid, walker);
    const auto [unscaled, plainOffset] = follow(plain, 1.70f, 1.42f, 0.0f, 30);
    EXPECT_EQ(mean(unscaled, &MyState::stepScale), 1.0);
    EXPECT_LT(std::abs(offset.along_cm), 0.3 * std::abs(plainOffset.along_cm));
}

TEST_F(CarriedMotion, StepScaleStaysWithinItsBounds) {
    MyCarriedMotion c = stepScale();
    c.step_scale_walk = 0.05f;
    c.step_scale_max = 1.1f;
    MyTransition t(grid, walker);
    t.carry(c);
    const auto [ps, offset] = follow(t, 1.70f, 1.42f, 0.0f, 20);
    (void)offset;
    for (const Orvel::Particle<MyState>& p : ps) EXPECT_LE(p.state.stepScale, 1.1f);
    // The truth lies beyond the bound: the cloud presses against it.
    EXPECT_GT(mean(ps, &MyState::stepScale), 1.05);
}

TEST_F(CarriedMotion, TurnBiasSettlesOnTheGyroscopesDriftAndKeepsTheCloudOnTheTrack) {
    // 60 degrees per minute of drift while the walker goes straight.
    const float drift = Angle::degToRad(60.0f) / 60.0f;
    MyCarriedMotion c;
    c.turn_bias_sigma_radPerS = Angle::degToRad(90.0f) / 60.0f;
    c.turn_bias_walk_radPerS = Angle::degToRad(5.0f) / 60.0f;
    c.seed = 4;
    MyTransition carrying(grid, walker);
    carrying.carry(c);
    const auto [ps, offset] = follow(carrying, 1.2f, 1.2f, drift, 40);
    EXPECT_NEAR(mean(ps, &MyState::turnBias_radPerS), drift, 0.15 * drift);
    EXPECT_EQ(mean(ps, &MyState::stepScale), 1.0);

    // Without the bias the particles turn with the gyroscope and leave the
    // track to the side; the carried bias keeps them on it.
    MyTransition plain(grid, walker);
    const auto [turned, plainOffset] = follow(plain, 1.2f, 1.2f, drift, 40);
    (void)turned;
    EXPECT_GT(plainOffset.across_cm, 100);
    EXPECT_LT(std::abs(offset.across_cm), 0.3 * plainOffset.across_cm);
}

TEST_F(CarriedMotion, CarryingDrawsNothingFromTheWalk) {
    // With spreads of almost no width the carried motion is the plain one,
    // and the grid walk must have drawn the very same numbers.
    const auto seeded = [] {
        GridWalkScatter scatter;
        scatter.seed = 11;
        return std::make_unique<GridWalkSimpleControl<MyGridNode>>(scatter);
    };
    MyCarriedMotion c;
    c.step_scale_sigma = 1e-30f;
    c.turn_bias_sigma_radPerS = 1e-30f;
    c.seed = 9;
    MyTransition carrying(grid, seeded());
    carrying.carry(c);
    MyTransition plain(grid, seeded());
    const auto [a, aOffset] = follow(carrying, 1.0f, 1.0f, 0.01f, 10);
    const auto [b, bOffset] = follow(plain, 1.0f, 1.0f, 0.01f, 10);
    (void)aOffset;
    (void)bOffset;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].state.pCur, b[i].state.pCur);
}

TEST_F(CarriedMotion, ParticleStreamsCarryTheSameMotionOnAnyNumberOfThreads) {
    // The carried draws are keyed by the particle's index, not by the thread that walks it.
    GridWalkScatter scatter;
    scatter.seed = 11;
    MyCarriedMotion c = stepScale();
    c.turn_bias_sigma_radPerS = 0.01f;
    c.turn_bias_walk_radPerS = 0.001f;
    const auto run = [&](const unsigned threads) {
        const Orvel::Parallel parallel(threads);
        GridWalkSimpleControl<MyGridNode> streamWalker(scatter);
        MyTransition t(grid, walker);
        t.useParticleStreams(streamWalker, 5, parallel);
        t.carry(c);
        return follow(t, 1.2f, 1.0f, 0.01f, 8).first;
    };
    const Particles one = run(1);
    const Particles four = run(4);
    ASSERT_EQ(one.size(), four.size());
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].state.pCur, four[i].state.pCur);
        EXPECT_EQ(one[i].state.stepScale, four[i].state.stepScale);
        EXPECT_EQ(one[i].state.turnBias_radPerS, four[i].state.turnBias_radPerS);
    }
    // The particles do carry what they drew.
    EXPECT_NE(one.front().state.stepScale, 1.0f);
    EXPECT_NE(one.front().state.turnBias_radPerS, 0.0f);
}
