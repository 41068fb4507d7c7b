// A beacon window prepared once for many states must score every state with
// the very bits of the per-call score, while the window changes between
// updates, and must stay valid while other windows are scored per call.

#include "app/radio/BeaconEvaluation.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string MACS[] = {"48:EF:8D:77:66:DF", "6F:5F:39:0C:51:E4", "49:23:D8:7F:E8:D2",
                            "00:04:96:6b:64:99", ""};

uint64_t bits(const double v) {
    return std::bit_cast<uint64_t>(v);
}

} // namespace

TEST(BeaconPreparedWindow, ScoresEveryStateWithThePerCallBits) {
    const BeaconEvaluation perCall;
    const BeaconEvaluation prepared;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> x(4000, 9000), y(2500, 5500), z(0, 1200);
    std::uniform_int_distribution<int> rssi(-105, -55), pick(0, 4);

    MyObservation o;
    o.latestSensorDataTS = 100000;
    int scored = 0;
    for (int update = 0; update < 30; ++update) {
        o.latestSensorDataTS += 500;
        for (int k = 0; k < 12; ++k)
            o.beacons.entries.emplace_back(o.latestSensorDataTS - 40 * k, MACS[pick(gen)], rssi(gen));
        o.beacons.removeOld(o.latestSensorDataTS);

        const BeaconEvaluation::Window window = prepared.prepare(o);
        for (int i = 0; i < 40; ++i) {
            MyState s;
            s.pCur = Point3(x(gen), y(gen), z(gen));
            // another window scored per call in between must not disturb the prepared one
            MyObservation other = o;
            other.beacons.entries.resize(other.beacons.entries.size() / 2);
            prepared.getProbability(s, other);

            ASSERT_EQ(bits(perCall.getProbability(s, o)), bits(prepared.getProbability(s, window)))
                << "update " << update;
            ++scored;
        }
    }
    EXPECT_EQ(scored, 1200);
    EXPECT_GT(o.beacons.entries.size(), 50u);
}

TEST(BeaconPreparedWindow, EmptyWindowScoresTheConstant) {
    const BeaconEvaluation eval;
    const MyObservation o;
    MyState s;
    s.pCur = Point3(100, 200, 380);
    EXPECT_EQ(bits(0.15 * std::exp(0.15)), bits(eval.getProbability(s, eval.prepare(o))));
}
