// The timed start on two small storeys: nothing moves before its time, every
// particle stands on its node from the first update at or after it, once, and
// what a particle keeps of its state.

#include "app/filter/MyTimedStart.h"

#include "tests/app/particles/TestGrids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

// Weighs every particle 1 and counts its calls.
class Counting : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    int calls = 0;
    double evaluation(Particles& particles, const MyObservation&) override {
        ++calls;
        for (auto& p : particles) p.weight = 1;
        return static_cast<double>(particles.size());
    }
};

MyObservation at(const uint64_t ts) {
    MyObservation obs;
    obs.latestSensorDataTS = ts;
    return obs;
}

class MyTimedStartOnTwoStoreys : public ::testing::Test {
protected:
    Grid<MyGridNode> grid{20};
    void SetUp() override { buildTwoStoreys(grid); }

    // n particles on the lower storey, headings 0.5 + i/n, pressure values i/1000.
    Particles cloud(const std::size_t n) {
        Particles particles;
        for (std::size_t i = 0; i < n; ++i) {
            const MyGridNode* node = grid.getNodePtrFor(GridPoint(40 + 20 * static_cast<int>(i % 5), 40, 0));
            MyState s;
            s.pCur = static_cast<Point3>(*node);
            s.pOld = s.pCur;
            s.hPa = static_cast<double>(i) / 1000.0;
            s.parent = 3;
            s.walkState = GridWalkState<MyGridNode>(node, Heading(0.5f + static_cast<float>(i) / n));
            particles.emplace_back(s, 0.25);
        }
        return particles;
    }

    const MyGridNode& upstairs() const { return *grid.getNodePtrFor(GridPoint(700, 100, 400)); }
};

TEST_F(MyTimedStartOnTwoStoreys, PlacesEveryParticleOnItsNodeAtTheFirstUpdateOfItsTimeAndOnlyThen) {
    const std::size_t n = 200;
    const Particles before = cloud(n);
    Particles particles = before;
    auto counting = std::make_unique<Counting>();
    const Counting& inner = *counting;
    MyTimedStart start(std::move(counting), upstairs(), 5000, std::nullopt, 1);

    start.evaluation(particles, at(4999));
    EXPECT_FALSE(start.hasPlaced());
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(particles[i].state.pCur, before[i].state.pCur);

    particles[7].weight = 0.9;
    start.evaluation(particles, at(5200));
    ASSERT_TRUE(start.hasPlaced());
    for (std::size_t i = 0; i < n; ++i) {
        const MyState& s = particles[i].state;
        ASSERT_EQ(s.walkState.node, &upstairs());
        ASSERT_EQ(s.pCur, static_cast<Point3>(upstairs()));
        ASSERT_EQ(s.pOld, s.pCur);
        ASSERT_EQ(s.parent, MyState::NO_PARENT);
        // no climb: the pressure change since the log's first record stays each particle's own
        ASSERT_EQ(s.hPa, before[i].state.hPa);
        ASSERT_EQ(s.walkState.heading.getRAD(), before[i].state.walkState.heading.getRAD());
    }
    EXPECT_EQ(inner.calls, 2) << "every update is still scored by the inner evaluation";

    // a later update leaves the cloud to the filter
    particles[0].state.pCur = Point3(60, 40, 0);
    start.evaluation(particles, at(9000));
    EXPECT_EQ(particles[0].state.pCur, Point3(60, 40, 0));
}

TEST_F(MyTimedStartOnTwoStoreys, AGivenHeadingDrawsTheHeadingsAroundIt) {
    const std::size_t n = 4000;
    Particles particles = cloud(n);
    const double mean_rad = 0.1, sigma_rad = 0.2;
    MyTimedStart start(std::make_unique<Counting>(), upstairs(), 0,
                       MyTimedStart::Headings{mean_rad, sigma_rad}, 9);
    start.evaluation(particles, at(0));
    double sum = 0, sum2 = 0;
    for (const auto& p : particles) {
        // around 0.1 rad, either side of the wrap at 0
        double d = p.state.walkState.heading.getRAD() - mean_rad;
        if (d > Angle::PI) d -= Angle::TWO_PI;
        sum += d;
        sum2 += d * d;
    }
    const double mean = sum / n, sd = std::sqrt(sum2 / n - mean * mean);
    EXPECT_NEAR(mean, 0.0, 0.02);
    EXPECT_NEAR(sd, sigma_rad, 0.02);
}

} // namespace
