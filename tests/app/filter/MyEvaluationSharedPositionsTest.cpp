// After resampling and walking many particles stand on the same node. The
// combined evaluation scores WiFi and beacons once per position and update;
// every weight and the sum must keep the bits of scoring each particle on its
// own, over updates whose scans and windows change while particles stay, and
// whichever models are in use.

#include "app/radio/WiFiEvaluation.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/filter/MyEvaluation.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Particles = std::vector<Orvel::Particle<MyState>>;

uint64_t bits(const double v) {
    return std::bit_cast<uint64_t>(v);
}

const char* const AP_MACS[] = {"00:04:96:6b:64:99", "00:04:96:7d:07:79", "00:04:96:6c:3a:a9",
                               "00:04:96:77:EE:69", "00:04:96:6b:bf:f9", "11:22:33:44:55:66"};
const char* const BEACON_MACS[] = {"48:EF:8D:77:66:DF", "6F:5F:39:0C:51:E4", "49:23:D8:7F:E8:D2"};

// 3000 particles on 400 positions, each with its own pressure change; a
// position at height 0 and the same one at height -0 count as two.
Particles crowdedParticles() {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> x(0, 7000), y(0, 5000);
    std::uniform_int_distribution<int> storey(0, 3);
    const float heights[] = {0, 380, 720, 1060};
    std::vector<Point3> positions;
    for (int i = 0; i < 400; ++i) positions.emplace_back(x(gen), y(gen), heights[storey(gen)]);
    positions[1] = Point3(positions[0].x, positions[0].y, -0.0f);
    positions[0].z = 0.0f;

    std::uniform_int_distribution<size_t> pick(0, positions.size() - 1);
    std::normal_distribution<double> hPa(0, 0.1);
    Particles ps(3000);
    for (auto& p : ps) {
        p.state.pCur = positions[pick(gen)];
        p.state.hPa = hPa(gen);
        p.weight = 3.0;
    }
    return ps;
}

struct Usage {
    bool wifi, step, turn, baro, ib;
};

} // namespace

TEST(MyEvaluationSharedPositions, WeightsKeepTheBitsOfScoringEachParticleAlone) {
    StepObservation steps;
    TurnObservation turns;
    BarometerObservation baro(-0.05);
    MyObservation obs;
    obs.step = &steps;
    obs.turn = &turns;
    obs.barometer = &baro;

    const Usage usages[] = {{true, true, true, true, true},
                            {true, false, false, false, false},
                            {false, false, false, false, true},
                            {true, true, true, false, true},
                            {false, true, true, true, false}};
    for (const Usage& u : usages) {
        MyEvaluation eval;
        eval.setUsage(u.wifi, u.step, u.turn, u.baro, u.ib);
        // the models of the same kinds, asked once per particle
        WiFiEvaluation wifi;
        BeaconEvaluation beacons;
        const BarometerEvaluation barometer;

        Particles ps = crowdedParticles();
        obs.latestSensorDataTS = 200000;
        obs.beacons.entries.clear();
        std::mt19937 gen(9);
        std::uniform_int_distribution<int> rssi(-100, -55);
        for (int update = 0; update < 4; ++update) {
            obs.latestSensorDataTS += 500;
            // a new scan in every other update; the one between keeps the last
            obs.wifi = WiFiObservation();
            if (update % 2 == 0)
                for (const char* mac : AP_MACS)
                    obs.wifi.entries.emplace_back(obs.latestSensorDataTS - 300, mac, 2437, rssi(gen));
            for (int k = 0; k < 15; ++k)
                obs.beacons.entries.emplace_back(obs.latestSensorDataTS - 33 * k, BEACON_MACS[k % 3],
                                                 rssi(gen));
            obs.beacons.removeOld(obs.latestSensorDataTS);
            baro.hpa = -0.05 + 0.03 * update;

            wifi.nextObservation(obs.wifi);
            std::vector<double> want;
            double wantSum = 0;
            for (const auto& p : ps) {
                double w = 1.0;
                if (u.wifi) w *= wifi.getProbability(p.state, obs);
                if (u.baro) w *= barometer.getProbability(p.state, obs.barometer);
                if (u.ib) w *= beacons.getProbability(p.state, obs);
                want.push_back(w);
                wantSum += w;
            }

            const double sum = eval.evaluation(ps, obs);
            ASSERT_EQ(bits(wantSum), bits(sum)) << "update " << update;
            for (size_t i = 0; i < ps.size(); ++i)
                ASSERT_EQ(bits(want[i]), bits(ps[i].weight)) << "update " << update << ", particle " << i;
        }
    }
}
