// The step and turn detection on the raw accelerometer and gyroscope records
// of simulated walks, where the true steps and the true walking direction are
// known: share of true steps found, share of false detections, turns per
// minute and heading drift against the walker's, with the phone tilted as the
// walker holds it.

#include "app/eval/WalkedPaths.h"
#include "positioning/motion/StepDetection.h"
#include "positioning/motion/TurnDetection.h"
#include "tests/app/tools/SimTestSupport.h"
#include "tools/sim/GyroBias.h"
#include "tools/sim/PhoneAttitude.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/WalkSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Turns are judged against the turn of the phone (the walking direction and
// the sway of the hand) plus the heading error the simulated gyroscope's
// bias has built up: no detection removes a bias without a reference, and
// the turn sums show what the detection adds to it. The drift with the bias
// is against the walking direction alone.
struct Figures {
    double found = 0, falseShare = 0;
    // largest error of a minute's turn sum (the turn file's motion column),
    // the same of the phone's heading column, which also carries the sway of
    // the hand, and the drift over the walk per minute
    double worstMinute_deg = 0, worstMinuteHeading_deg = 0, driftPerMinute_deg = 0;
    // the drift with the bias counted as error
    double biasDriftPerMinute_deg = 0;
};

struct Walk {
    sim::Recording rec;
    std::vector<InertialSample> acc, gyro;
    std::vector<double> biasIntegral_deg;
    sim::PhoneAttitude attitude{sim::SimRandom::stream(0, "attitude")};

    double bias_deg(const double t_s) const {
        const long i = std::lround(t_s / sim::WalkTrajectory::DT_s);
        return biasIntegral_deg[static_cast<size_t>(
            std::clamp<long>(i, 0, static_cast<long>(biasIntegral_deg.size()) - 1))];
    }
};

Walk simulate(const std::string& sequence, const uint64_t seed) {
    sim::SimConfig cfg;
    cfg.seed = seed;
    cfg.tiltedGyro = true;
    const simtest::Building& b = simtest::bundledBuilding();
    const sim::WalkSimulator<MyGridNode> s(b.grid, b.floors, b.azimuth_deg);
    Walk w{s.simulate(WalkedPaths::get(sequence), cfg),
           {},
           {},
           {},
           sim::PhoneAttitude(sim::SimRandom::stream(seed, "attitude"))};
    const sim::GyroBias bias(w.rec.truth, cfg, sim::SimRandom::stream(seed, "gyro"));
    for (size_t i = 0; i < w.rec.truth.samples.size(); ++i) w.biasIntegral_deg.push_back(bias.integralAt(i));
    const uint64_t t0 = w.rec.log.front().ts;
    for (const sim::LogRecord& r : w.rec.log) {
        if (r.type != sim::SensorType::ACCELEROMETER && r.type != sim::SensorType::GYROSCOPE) continue;
        InertialSample s;
        s.t_ms = static_cast<double>(r.ts - t0);
        EXPECT_EQ(std::sscanf(r.payload.c_str(), "%lf;%lf;%lf;", &s.x, &s.y, &s.z), 3) << r.payload;
        (r.type == sim::SensorType::ACCELEROMETER ? w.acc : w.gyro).push_back(s);
    }
    return w;
}

// The walker's stride ends with the true step, and its bounce, which the
// detection finds, lies within the stride: a detection counts for the true
// step whose stride it falls in, from the previous true step (or 1.5 s
// before, for the first) to 50 ms after it. The step that brings the feet
// together at a stop bounces after it: a detection up to 350 ms after a true
// step that is still free counts for that one. Each true step counts once.
void stepFigures(const Walk& w, const std::vector<double>& steps_ms, Figures& f) {
    const std::vector<double>& truth = w.rec.truth.steps_s;
    std::vector<bool> used(truth.size(), false);
    size_t found = 0;
    for (const double d : steps_ms) {
        const auto it = std::lower_bound(truth.begin(), truth.end(), (d - 50.0) / 1000.0);
        const size_t k = static_cast<size_t>(it - truth.begin());
        if (k < truth.size() && !used[k] &&
            d > (k > 0 ? truth[k - 1] * 1000.0 + 50.0 : truth[k] * 1000.0 - 1500.0)) {
            used[k] = true;
            ++found;
        } else if (k > 0 && !used[k - 1] && d - truth[k - 1] * 1000.0 <= 350.0) {
            used[k - 1] = true;
            ++found;
        }
    }
    f.found = static_cast<double>(found) / truth.size();
    f.falseShare = static_cast<double>(steps_ms.size() - found) / truth.size();
}

void turnFigures(const Walk& w, const std::vector<TurnDetectionSample>& turns, Figures& f) {
    const auto& traj = w.rec.truth;
    const double minutes = std::floor(traj.duration_s() / 60.0);
    double detectedTotal = 0, trueTotal = 0;
    for (int m = 0; m < minutes; ++m) {
        double detected = 0, heading = 0;
        for (const TurnDetectionSample& t : turns) {
            if (t.t_ms > m * 60000.0 && t.t_ms <= (m + 1) * 60000.0) {
                detected += t.deltaMotion_deg;
                heading += t.deltaHeading_deg;
            }
        }
        const double walked =
            (traj.at((m + 1) * 60.0).heading_rad - traj.at(m * 60.0).heading_rad) * 180.0 / M_PI;
        const double phone =
            (w.attitude.yaw_rad(traj.at((m + 1) * 60.0)) - w.attitude.yaw_rad(traj.at(m * 60.0))) * 180.0 /
            M_PI;
        const double bias = w.bias_deg((m + 1) * 60.0) - w.bias_deg(m * 60.0);
        f.biasDriftPerMinute_deg += (detected - walked) / minutes;
        f.worstMinute_deg = std::max(f.worstMinute_deg, std::abs(detected - walked - bias));
        f.worstMinuteHeading_deg = std::max(f.worstMinuteHeading_deg, std::abs(heading - phone - bias));
        const double truth = phone + bias;
        detected = heading;
        detectedTotal += detected;
        trueTotal += truth;
    }
    f.driftPerMinute_deg = minutes > 0 ? (detectedTotal - trueTotal) / minutes : 0;
}

Figures figures(const Walk& w) {
    Figures f;
    stepFigures(w, StepDetection::detect(w.acc), f);
    turnFigures(w, TurnDetection::detect(w.acc, w.gyro, 0, w.acc.back().t_ms), f);
    return f;
}

// Over the four bundled walks (docs/recordings.md adds a second walker of
// each): at least 97 % of the true steps found and at most 3 % false
// detections in all (a walk may have up to 5 %: every stop of the simulated
// walker ends with a short step whose bounce a detection may split from its
// stride), every minute's turn sum within 5 degrees, the drift within 3
// degrees a minute.
TEST(DetectionOnSimulatedWalk, FindsTheStepsAndFollowsTheTurns) {
    size_t trueSteps = 0;
    double found = 0, falseDetections = 0;
    for (const char* sequence : {"path1dbl", "path2dbl", "path3dbl", "path4dbl"}) {
        for (const uint64_t seed : {1u}) {
            const Walk w = simulate(sequence, seed);
            ASSERT_GT(w.rec.truth.duration_s(), 60.0);
            const Figures f = figures(w);
            const size_t n = w.rec.truth.steps_s.size();
            std::printf("%s seed %llu: %zu true steps, found %.1f %%, false %.1f %%; worst minute %.2f deg "
                        "(motion column %.2f), drift %+.2f deg/min, with the bias %+.2f\n",
                        sequence, static_cast<unsigned long long>(seed), n, 100 * f.found, 100 * f.falseShare,
                        f.worstMinuteHeading_deg, f.worstMinute_deg, f.driftPerMinute_deg,
                        f.biasDriftPerMinute_deg);
            EXPECT_GE(f.found, 0.97) << sequence << " seed " << seed;
            EXPECT_LE(f.falseShare, 0.05) << sequence << " seed " << seed;
            EXPECT_LE(f.worstMinuteHeading_deg, 5.0) << sequence << " seed " << seed;
            EXPECT_LE(std::abs(f.driftPerMinute_deg), 3.0) << sequence << " seed " << seed;
            trueSteps += n;
            found += f.found * n;
            falseDetections += f.falseShare * n;
        }
    }
    EXPECT_GE(found / trueSteps, 0.97);
    EXPECT_LE(falseDetections / trueSteps, 0.03);
}

// The turn bound sees a heading that is not rotated into the gravity frame:
// the phone's z axis alone misses a quarter of every turn of a tilted phone.
TEST(DetectionOnSimulatedWalk, TurnBoundCatchesAHeadingOffTheGravityFrame) {
    const Walk w = simulate("path2dbl", 1);
    std::vector<InertialSample> flat = w.acc;
    for (InertialSample& s : flat) {
        s.x = 0;
        s.y = 0;
        s.z = 9.81;
    }
    Figures f;
    turnFigures(w, TurnDetection::detect(flat, w.gyro, 0, w.acc.back().t_ms), f);
    EXPECT_GT(f.worstMinuteHeading_deg, 5.0);
}

} // namespace
