// The storey vote on a two-storey world whose fingerprints tell the storeys
// apart by the access point heard loudest: the likelihood of each storey, a
// scan counted once, and a cloud parked on the wrong storey moved to the one
// the scans vote for.

#include "app/radio/fingerprints/StoreyVoteModel.h"

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSystematic.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const std::string DOWN = "20:23:00:00:00:01", UP = "20:23:00:00:00:02";

WiFiObservation scan(const uint64_t ts, const int downRssi, const int upRssi) {
    WiFiObservation obs;
    obs.entries.emplace_back(ts, DOWN, 2437, downRssi);
    obs.entries.emplace_back(ts, UP, 2437, upRssi);
    return obs;
}

Fingerprint at(const float x_cm, const float z_cm, const int downRssi, const int upRssi) {
    return Fingerprint{x_cm, 0, z_cm, readingsOf(scan(0, downRssi, upRssi))};
}

std::vector<SiteStorey> twoStoreys() {
    SiteStorey ground, first;
    ground.height_cm = 0;
    first.height_cm = 400;
    first.lowest_z_cm = 300;
    return {ground, first};
}

// Three fingerprints downstairs, where DOWN is loud, two upstairs, where UP is.
const std::vector<Fingerprint> FINGERPRINTS = {
    at(0, 0, -40, -80),   at(1000, 0, -45, -75),   at(2000, 0, -50, -78),
    at(0, 400, -80, -40), at(1000, 400, -76, -48),
};

FingerprintEvaluation::Model match(const uint32_t neighbours) {
    FingerprintEvaluation::Model m;
    m.neighbours = neighbours;
    m.maxDistance_dB = 100;
    return m;
}

MyState standingAt(const float z_cm) {
    MyState s;
    s.pCur = Point3(500, 0, z_cm);
    return s;
}

// The vote in a row: a storey counts once the last scored scans all voted
// for it; a scan for the other storey starts the count anew, and a repeated
// scan, which is not scored again, names no storey but breaks no count.
TEST(StoreyVoteModel, NamesAStoreyInARowOnlyAfterThatManyScansVotedForIt) {
    StoreyVoteModel model(FINGERPRINTS, twoStoreys(), match(2), 0.1);
    MyObservation obs;
    const auto vote = [&](const uint64_t ts, const bool up) {
        obs.wifi = up ? scan(ts, -79, -42) : scan(ts, -42, -79);
        return model.prepare(obs);
    };
    ASSERT_TRUE(vote(1000, true));
    EXPECT_EQ(model.votedStoreyInARow(1), 1);
    EXPECT_EQ(model.votedStoreyInARow(2), -1);
    EXPECT_FALSE(vote(1000, true)) << "the same scan again";
    EXPECT_EQ(model.votedStoreyInARow(1), -1) << "an update without a scored scan names no storey";
    ASSERT_TRUE(vote(2000, true));
    EXPECT_EQ(model.votedStoreyInARow(2), 1);
    EXPECT_EQ(model.votedStoreyInARow(3), -1);
    ASSERT_TRUE(vote(3000, false));
    EXPECT_EQ(model.votedStorey(), 0);
    EXPECT_EQ(model.votedStoreyInARow(2), -1) << "one scan for the ground floor after two for the first";
    ASSERT_TRUE(vote(4000, false));
    EXPECT_EQ(model.votedStoreyInARow(2), 0);
}

TEST(StoreyVoteModel, EachStoreyScoresTheFlooredShareOfTheVoteItGot) {
    StoreyVoteModel model(FINGERPRINTS, twoStoreys(), match(2), 0.1);
    MyObservation obs;
    obs.wifi = scan(1000, -79, -42);
    EXPECT_EQ(model.votedStorey(), -1);
    ASSERT_TRUE(model.prepare(obs));
    EXPECT_EQ(model.votedStorey(), 1);
    // both nearest fingerprints lie upstairs
    EXPECT_DOUBLE_EQ(model.score(standingAt(400), obs), 1.0);
    EXPECT_DOUBLE_EQ(model.score(standingAt(0), obs), 0.1);
    // on the stairs the height decides the storey
    EXPECT_DOUBLE_EQ(model.score(standingAt(320), obs), 1.0);
    EXPECT_DOUBLE_EQ(model.score(standingAt(280), obs), 0.1);

    // with four neighbours two fingerprints of each storey vote, the nearer ones more
    StoreyVoteModel wider(FINGERPRINTS, twoStoreys(), match(4), 0.1);
    ASSERT_TRUE(wider.prepare(obs));
    const double up = wider.score(standingAt(400), obs), down = wider.score(standingAt(0), obs);
    EXPECT_GT(up, down);
    EXPECT_GT(down, 0.1);
    EXPECT_NEAR(up + down, 0.2 + 0.9, 1e-12);
}

TEST(StoreyVoteModel, AScanIsEvidenceOnceAndAScanNothingMatchesNone) {
    FingerprintEvaluation::Model strict = match(3);
    strict.maxDistance_dB = 5;
    StoreyVoteModel model(FINGERPRINTS, twoStoreys(), strict, 0.1);
    MyObservation obs;
    EXPECT_FALSE(model.prepare(obs));
    obs.wifi = scan(1000, -40, -80);
    EXPECT_TRUE(model.prepare(obs));
    EXPECT_EQ(model.votedStorey(), 0);
    EXPECT_FALSE(model.prepare(obs));
    EXPECT_EQ(model.votedStorey(), -1);
    obs.wifi = scan(2000, -40, -80);
    EXPECT_TRUE(model.prepare(obs));
    obs.wifi = scan(3000, -10, -10);
    EXPECT_FALSE(model.prepare(obs));
}

TEST(StoreyVoteModel, MovesACloudParkedOnTheWrongStoreyToTheVotedOne) {
    using Particles = std::vector<Orvel::Particle<MyState>>;
    Particles cloud;
    const size_t n = 1000;
    for (size_t i = 0; i < n; ++i) cloud.emplace_back(standingAt(i < 950 ? 0.0f : 400.0f), 1.0 / n);

    StoreyVoteModel model(FINGERPRINTS, twoStoreys(), match(3), 0.2);
    Orvel::ParticleFilterResamplingSystematic<MyState> resampling(7);
    MyObservation obs;
    for (int update = 1; update <= 6; ++update) {
        obs.wifi = scan(1000 * static_cast<uint64_t>(update), -78, -45);
        ASSERT_TRUE(model.prepare(obs));
        double sum = 0;
        for (auto& p : cloud) sum += p.weight *= model.score(p.state, obs);
        for (auto& p : cloud) p.weight /= sum;
        resampling.resample(cloud);
    }
    size_t upstairs = 0;
    for (const auto& p : cloud) upstairs += p.state.pCur.z == 400.0f;
    EXPECT_GT(upstairs, n * 9 / 10);
}

} // namespace
