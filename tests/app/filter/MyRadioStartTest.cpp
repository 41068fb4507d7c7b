// The radio start on two small storeys joined by a stair, with hand-made
// fingerprints: where the first matching scan puts the particles, what it
// keeps of them, that nothing moves before such a scan or after it, and the
// re-localisation that re-seeds a cloud whose likelihood collapsed.

#include "app/filter/MyRadioStart.h"

#include "tests/app/eval/ProgramRun.h"
#include "tests/app/particles/TestGrids.h"
#include "tests/support/HandMadeScans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

const std::string A = "20:23:00:00:00:01", B = "20:23:00:00:00:02";
constexpr float CLOUD_HEADING = 1.0f;

using handmade::at;
using handmade::scan;

MyObservation observing(const WiFiObservation& wifi) {
    MyObservation obs;
    obs.wifi = wifi;
    return obs;
}

// Weighs every particle 1 and counts its calls.
class Counting : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    int* calls;
    explicit Counting(int* calls) : calls(calls) {}
    double evaluation(Particles& particles, const MyObservation&) override {
        ++*calls;
        for (auto& p : particles) p.weight = 1;
        return static_cast<double>(particles.size());
    }
};

class MyRadioStartOnTwoStoreys : public ::testing::Test {
protected:
    Grid<MyGridNode> grid{20};
    // By A in the middle of the lower storey, by B in the middle of the upper
    // one, and one between them in signal space, by the lower storey's edge.
    std::vector<Fingerprint> fps = {
        at(90, 90, 0, scan(0, {{A, -40}, {B, -80}})),
        at(670, 90, 400, scan(0, {{A, -80}, {B, -40}})),
        at(180, 180, 0, scan(0, {{A, -60}, {B, -60}})),
    };
    int calls = 0;

    void SetUp() override { buildTwoStoreys(grid); }

    // n particles on the upper storey's node at (700, 100), the cloud's
    // heading, pressure value 0, weight 1/(2n).
    Particles cloud(const std::size_t n) {
        const MyGridNode* node = grid.getNodePtrFor(GridPoint(700, 100, 400));
        MyState s;
        s.pCur = static_cast<Point3>(*node);
        s.pOld = s.pCur;
        s.walkState = GridWalkState<MyGridNode>(node, Heading(CLOUD_HEADING));
        s.parent = 7;
        return Particles(n, Orvel::Particle<MyState>(s, 0.5 / static_cast<double>(n)));
    }

    MyRadioStart start(const uint32_t neighbours, const uint32_t minMatches, const double sigma_m,
                       const uint64_t seed = 3) {
        FingerprintEvaluation::Model matching;
        matching.neighbours = neighbours;
        return MyRadioStart(std::make_unique<Counting>(&calls), grid, fps, matching, minMatches, sigma_m,
                            seed);
    }

    static double horizontal_m(const MyState& s, const Fingerprint& fp) {
        return std::hypot(s.pCur.x - fp.x_cm, s.pCur.y - fp.y_cm) / 100.0;
    }
};

TEST_F(MyRadioStartOnTwoStoreys, TheFirstMatchingScanPutsMostParticlesNearTheMatchOnItsStoreysNodes) {
    const std::size_t n = 4000;
    Particles particles = cloud(n);
    MyRadioStart radio = start(1, 1, 0.5);
    // like the first fingerprint only
    radio.evaluation(particles, observing(scan(1000, {{A, -42}, {B, -79}})));
    ASSERT_TRUE(radio.hasPlaced());
    ASSERT_EQ(radio.placedBy().size(), 1u);
    EXPECT_EQ(radio.placedBy()[0].index, 0u);
    EXPECT_EQ(calls, 1);

    std::size_t near = 0;
    for (const auto& p : particles) {
        const MyGridNode* node = p.state.walkState.node;
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node, &grid[node->getIdx()]);
        ASSERT_EQ(p.state.pCur, static_cast<Point3>(*node));
        ASSERT_EQ(p.state.pOld, p.state.pCur);
        ASSERT_LT(p.state.pCur.z, 100.0f) << "a particle left the fingerprint's storey";
        // drawn down from 4 m, yet no climb: the pressure change since the start stays the cloud's
        ASSERT_EQ(p.state.hPa, 0.0);
        ASSERT_EQ(p.state.walkState.heading.getRAD(), CLOUD_HEADING);
        ASSERT_EQ(p.state.parent, MyState::NO_PARENT);
        near += horizontal_m(p.state, fps[0]) <= 1.0;
    }
    // spread uniformly over the grid, a sixth of the particles would lie this near
    EXPECT_GT(static_cast<double>(near) / n, 0.85);
}

TEST_F(MyRadioStartOnTwoStoreys, TwoEquallyGoodMatchesOnTwoStoreysShareTheCloudAndNothingLandsBetween) {
    fps[2] = at(90, 90, 0, scan(0, {{A, -90}, {B, -90}}));
    const std::size_t n = 4000;
    Particles particles = cloud(n);
    // 20 dB from the first two fingerprints alike: the limit must be raised
    FingerprintEvaluation::Model matching;
    matching.neighbours = 2;
    matching.maxDistance_dB = 25;
    MyRadioStart wide(std::make_unique<Counting>(&calls), grid, fps, matching, 2, 0.5, 3);
    wide.evaluation(particles, observing(scan(1000, {{A, -60}, {B, -60}})));
    ASSERT_TRUE(wide.hasPlaced());

    std::size_t lower = 0, upper = 0;
    for (const auto& p : particles) {
        lower += p.state.pCur.z == 0 && horizontal_m(p.state, fps[0]) <= 1.0;
        upper += p.state.pCur.z == 400 && horizontal_m(p.state, fps[1]) <= 1.0;
        ASSERT_EQ(p.weight, 1.0) << "the inner evaluation's weight";
    }
    EXPECT_GT(lower + upper, n * 85 / 100);
    EXPECT_NEAR(static_cast<double>(lower) / n, static_cast<double>(upper) / n, 0.06);
}

TEST_F(MyRadioStartOnTwoStoreys, TheParticlesStayUntilAScanMatchesEnoughAndAreDrawnOnlyOnce) {
    const std::size_t n = 500;
    const Particles initial = cloud(n);
    Particles particles = initial;
    MyRadioStart radio = start(4, 2, 1.0);
    const auto unchanged = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            if (particles[i].state.walkState.node != initial[i].state.walkState.node ||
                particles[i].state.pCur != initial[i].state.pCur ||
                particles[i].state.hPa != initial[i].state.hPa ||
                particles[i].state.parent != initial[i].state.parent)
                return false;
        }
        return true;
    };

    radio.evaluation(particles, MyObservation{});
    EXPECT_TRUE(unchanged()) << "an update without a scan";
    // matches the first fingerprint alone: 0 dB, the third 20 dB, the second 40 dB away
    radio.evaluation(particles, observing(scan(1000, {{A, -40}, {B, -80}})));
    EXPECT_TRUE(unchanged()) << "a scan with one match";
    EXPECT_FALSE(radio.hasPlaced());

    // 10 dB from the first and the third fingerprint
    radio.evaluation(particles, observing(scan(2000, {{A, -50}, {B, -70}})));
    ASSERT_TRUE(radio.hasPlaced());
    EXPECT_FALSE(unchanged());
    std::size_t upstairs = 0;
    for (const auto& p : particles) upstairs += p.state.pCur.z == 400;
    EXPECT_EQ(upstairs, 0u);

    // a later scan, however well it matches elsewhere, leaves the cloud to the filter
    const Particles placed = particles;
    radio.evaluation(particles, observing(scan(3000, {{A, -80}, {B, -40}})));
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(particles[i].state.pCur, placed[i].state.pCur);
    EXPECT_EQ(calls, 4);
}

// A start limited in time: a scan that matches only after the limit, counted
// from the first update, places nothing, as the filter may have found the
// walker by then; one within it places the cloud.
TEST_F(MyRadioStartOnTwoStoreys, AScanAfterTheStartsTimeLimitPlacesNothing) {
    const auto placedBy = [&](const uint64_t scan_ms) {
        Particles particles = cloud(200);
        MyRadioStart radio = start(1, 1, 0.5);
        radio.startWithin(5000);
        MyObservation first;
        first.latestSensorDataTS = 1000;
        radio.evaluation(particles, first);
        MyObservation matching = observing(scan(scan_ms, {{A, -42}, {B, -79}}));
        matching.latestSensorDataTS = scan_ms;
        radio.evaluation(particles, matching);
        std::size_t below = 0;
        for (const auto& p : particles) below += p.state.pCur.z < 100.0f;
        return std::make_pair(radio.hasPlaced(), below);
    };
    EXPECT_EQ(placedBy(5500), std::make_pair(true, std::size_t{200}));
    const auto [late, moved] = placedBy(6500);
    EXPECT_EQ(moved, 0u) << "a scan after the limit drew the cloud anew";
    EXPECT_TRUE(late) << "the start counts as over once its time is up";
}

TEST_F(MyRadioStartOnTwoStoreys, AShareDrawsThatManyParticlesAnewAndLeavesTheOthersInPlace) {
    const std::size_t n = 1000;
    Particles particles = cloud(n);
    FingerprintEvaluation::Model matching;
    matching.neighbours = 1;
    MyRadioStart radio(std::make_unique<Counting>(&calls), grid, fps, matching, 1, 0.5, 3, 0.3);
    // like the lower storey's fingerprint only, while the whole cloud stands upstairs
    radio.evaluation(particles, observing(scan(1000, {{A, -42}, {B, -79}})));
    ASSERT_TRUE(radio.hasPlaced());
    std::size_t kept = 0, moved = 0;
    for (const auto& p : particles) {
        if (p.state.pCur == cloud(1)[0].state.pCur && p.state.parent == 7) {
            ++kept;
        } else {
            ASSERT_LT(p.state.pCur.z, 100.0f);
            ++moved;
        }
    }
    EXPECT_EQ(moved, 300u);
    EXPECT_EQ(kept, 700u);
}

TEST_F(MyRadioStartOnTwoStoreys, TheSeedChoosesTheCloudAndTheSameSeedTheSameOne) {
    const auto placedWith = [&](const uint64_t seed) {
        Particles particles = cloud(300);
        MyRadioStart radio = start(2, 1, 1.0, seed);
        radio.evaluation(particles, observing(scan(1000, {{A, -50}, {B, -70}})));
        std::vector<Point3> at;
        for (const auto& p : particles) at.push_back(p.state.pCur);
        return at;
    };
    EXPECT_EQ(placedWith(3), placedWith(3));
    EXPECT_NE(placedWith(3), placedWith(4));
}

// Weighs every particle by a level the test sets, as an evaluation whose
// fit to the walker the test decides.
class Level : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    const double* level;
    explicit Level(const double* level) : level(level) {}
    double evaluation(Particles& particles, const MyObservation&) override {
        double sum = 0;
        for (auto& p : particles) sum += p.weight *= *level;
        return sum;
    }
};

// A re-localising start without a start of its own over an evaluation that
// weighs every particle by `*level`: up to `maxShare` above a collapse of `from`.
struct Relocating {
    std::unique_ptr<double> level = std::make_unique<double>(1.0);
    const MyLikelihoodAverages* watched = nullptr;
    std::unique_ptr<MyRadioStart> radio;

    Relocating(const Grid<MyGridNode>& grid, const std::vector<Fingerprint>& fps, const double maxShare,
               const double from = 0) {
        auto averages =
            std::make_unique<MyLikelihoodAverages>(std::make_unique<Level>(level.get()), 0.5, 0.01);
        watched = averages.get();
        FingerprintEvaluation::Model matching;
        matching.neighbours = 1;
        radio = std::make_unique<MyRadioStart>(std::move(averages), grid, fps, matching, 1, 0.5, 3);
        radio->relocateWhile(*watched, maxShare, false, from);
    }
};

MyObservation lowerScan(const uint64_t ts) {
    return observing(scan(ts, {{A, -42}, {B, -79}}));
}

// Re-localisation without a start: while the mean likelihood holds, scans
// leave the cloud alone; once it collapses, a share as large as the collapse
// (up to the maximum) is re-seeded around the matched fingerprint, and the
// weights' sum survives it.
TEST_F(MyRadioStartOnTwoStoreys, ReseedsAroundTheMatchesOnlyAsTheLikelihoodCollapses) {
    const std::size_t n = 2000;
    Particles particles = cloud(n);
    Relocating relocating(grid, fps, 0.4);
    MyRadioStart& radio = *relocating.radio;
    double& level = *relocating.level;
    const auto lowerStorey = [&] {
        std::size_t below = 0;
        for (const auto& p : particles) below += p.state.pCur.z < 100.0f;
        return below;
    };

    for (uint64_t t = 1; t <= 5; ++t) radio.evaluation(particles, lowerScan(1000 * t));
    EXPECT_EQ(radio.getRelocated(), 0u);
    EXPECT_EQ(lowerStorey(), 0u) << "a cloud that explains the scans was moved";

    // the cloud stops explaining the scans: the next one finds a collapse of about a half
    level = 0.01;
    radio.evaluation(particles, lowerScan(6000));
    EXPECT_EQ(radio.getRelocated(), 0u) << "the collapse shows only after the update that shows it";
    for (auto& p : particles) p.weight = 1.0 / static_cast<double>(n);
    radio.evaluation(particles, lowerScan(7000));
    EXPECT_EQ(radio.getRelocated(), static_cast<std::size_t>(0.4 * n + 0.5)) << "the share is capped";
    EXPECT_EQ(lowerStorey(), radio.getRelocated());
    double sum = 0;
    for (const auto& p : particles) {
        sum += p.weight;
        if (p.state.pCur.z < 100.0f) {
            ASSERT_LE(horizontal_m(p.state, fps[0]), 2.5);
            ASSERT_EQ(p.state.hPa, 0.0);
        }
    }
    EXPECT_NEAR(sum, level, 1e-9) << "the re-seeded particles took other weights than those they replaced";

    // an update without a scan re-seeds nothing, whatever the collapse
    radio.evaluation(particles, MyObservation{});
    EXPECT_EQ(radio.getRelocated(), 0u);
}

// Above a collapse threshold only: the same fall of the likelihood re-seeds
// the part of the collapse beyond it, and a smaller fall nothing.
TEST_F(MyRadioStartOnTwoStoreys, ReseedsOnlyTheCollapseBeyondItsThreshold) {
    const std::size_t n = 2000;
    const auto relocatedAfterFallTo = [&](const double fallen, const double from) {
        Particles particles = cloud(n);
        Relocating relocating(grid, fps, 1.0, from);
        MyRadioStart& radio = *relocating.radio;
        for (uint64_t t = 1; t <= 5; ++t) radio.evaluation(particles, lowerScan(1000 * t));
        *relocating.level = fallen;
        radio.evaluation(particles, lowerScan(6000));
        const double collapse = relocating.watched->collapse();
        for (auto& p : particles) p.weight = 1.0 / static_cast<double>(n);
        radio.evaluation(particles, lowerScan(7000));
        return std::make_pair(collapse, radio.getRelocated());
    };
    // a fall to 0.2 of the level: the short-run mean halves the gap, a collapse of about 0.4
    const auto [collapse, all] = relocatedAfterFallTo(0.2, 0.0);
    ASSERT_GT(collapse, 0.3);
    ASSERT_LT(collapse, 0.5);
    EXPECT_EQ(all, static_cast<std::size_t>(collapse * n + 0.5));
    const auto [same, beyond] = relocatedAfterFallTo(0.2, 0.2);
    EXPECT_EQ(same, collapse);
    EXPECT_EQ(beyond, static_cast<std::size_t>((collapse - 0.2) / 0.8 * n + 0.5));
    EXPECT_EQ(relocatedAfterFallTo(0.2, 0.5).second, 0u);
}

// The per-update estimate lines of a headless run.
std::string estimates(const std::string& out) {
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind("cnt(", 0) == 0) kept += line + "\n";
    return kept;
}

// The start's other keys alone leave the start to the grid: the run is the
// same as without them. Asked of a site without fingerprints, the radio start
// is refused with the site and the key named.
TEST(MyRadioStartProgram, StartsFromTheGridUnlessAskedAndRefusesASiteWithoutFingerprints) {
    const std::vector<std::string> base = {"--headless", "--set", "filter.particles=300", "--set",
                                           "filter.seed=2"};
    std::vector<std::string> keysAlone = base;
    for (const char* kv : {"start.sigma_m=9", "start.min_matches=1"}) {
        keysAlone.push_back("--set");
        keysAlone.push_back(kv);
    }
    const ProgramRun plain = runProgram(base);
    const ProgramRun alone = runProgram(keysAlone);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(estimates(alone.out), estimates(plain.out));
    EXPECT_FALSE(estimates(plain.out).empty());

    std::vector<std::string> radio = base;
    radio.push_back("--set");
    radio.push_back("start.from=fingerprints");
    const ProgramRun refused = runProgram(radio);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("start.from = \"fingerprints\" needs the site's fingerprints, but the site "
                               "'bergwerk'"),
              std::string::npos)
        << refused.err;
}

} // namespace
