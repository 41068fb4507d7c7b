// The replay loop's rules, driven on a small patch of grid with hand-made
// recordings: when updates run, how steps and turns become the control, which
// updates are scored against which ground truth, and what the view is told.

#include "app/eval/Replay.h"
#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/building/MyGridNode.h"
#include "app/eval/RunReport.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyInitializer.h"
#include "app/filter/MyTransition.h"
#include "app/reader/SensorFileError.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/smoothing/RecordingEstimation.h"
#include "app/smoothing/Smoother.h"
#include "app/truth/GroundTruthWay.h"
#include "app/view/Vis.h"
#include "positioning/geo/Angle.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/support/BundledSite.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The motion step of the evaluation, remembering the time and control of
// every call and how many particles it moved or turned.
class RecordingTransition : public MyTransition {
public:
    struct Call {
        uint64_t ts;
        MyControl ctrl;
        size_t moved = 0;
        size_t turned = 0;
    };
    std::vector<Call> calls;

    using MyTransition::MyTransition;

    void transition(std::vector<Orvel::Particle<MyState>>& particles, const MyControl* control) override {
        std::vector<float> headings;
        for (const Orvel::Particle<MyState>& p : particles) headings.push_back(p.state.walkState.heading.rad);
        MyTransition::transition(particles, control);
        Call call{ts, *control};
        for (size_t i = 0; i < particles.size(); ++i) {
            call.moved += particles[i].state.pCur != particles[i].state.pOld;
            call.turned += particles[i].state.walkState.heading.rad != headings[i];
        }
        calls.push_back(call);
    }
};

class UpdateLog : public ReplayListener {
public:
    std::vector<ReplayUpdate> updates;
    void onUpdate(const ReplayUpdate& u) override { updates.push_back(u); }
};

// An orientation record: it changes nothing but the orientation.
std::string orientation(const uint64_t ts) {
    return std::to_string(ts) + ";6;0.5;0.25;0.125;\n";
}

// Orientation records at start + each offset.
std::string recordsAt(const uint64_t start, const std::vector<uint64_t>& offsets) {
    std::string log;
    for (const uint64_t o : offsets) log += orientation(start + o);
    return log;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> res;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) res.push_back(l);
    return res;
}

class ReplayOnSmallGrid : public ::testing::Test {
protected:
    static constexpr int NUM_PARTICLES = 150;

    Grid<MyGridNode> grid{20};
    GridWalkSimpleControl<MyGridNode> walker;
    std::unique_ptr<MyParticleFilter> pf;
    RecordingTransition* transition = nullptr;
    GroundTruthWay gtw;
    Vis vis{""};
    UpdateLog log;
    // Told of every update after `log`.
    std::vector<ReplayListener*> moreListeners;
    std::ostringstream stats;
    TempDir dir;

    void SetUp() override {
        // A 2 m x 2 m storey, every node linked to its eight neighbours.
        const int n = 10;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                grid.add(MyGridNode(static_cast<float>(20 * i), static_cast<float>(20 * j), 0));
        for (int a = 0; a < n * n; ++a)
            for (int b = a + 1; b < n * n; ++b)
                if (std::abs(a / n - b / n) <= 1 && std::abs(a % n - b % n) <= 1) grid.connectBiDir(a, b);

        pf = std::make_unique<MyParticleFilter>(NUM_PARTICLES, std::make_unique<MyInitializer>(grid));
        pf->setEvaluation(std::make_unique<MyEvaluation>());
        pf->setNEffThreshold(1.0);
        pf->setResampling(std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>());
        pf->setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>());
        auto t = std::make_unique<RecordingTransition>(grid, walker);
        transition = t.get();
        pf->setTransition(std::move(t));
    }

    static ReplaySettings headless() {
        ReplaySettings s;
        s.drawView = false;
        s.pause_us = 0;
        s.hold_s = 0;
        return s;
    }

    ReplayResult replay(const std::string& logText, const std::string& steps = "",
                        const std::string& turns = "", const ReplaySettings& settings = headless()) {
        if (gtw.getWay().empty()) gtw.add(0, Point3(0, 0, 0));
        SensorReader sr(dir.write("log.csv", logText));
        SensorReaderTurn srt(dir.write("Turns.txt", turns));
        SensorReaderStep srs(dir.write("Steps2.txt", steps));
        std::vector<ReplayListener*> listeners = {&log};
        listeners.insert(listeners.end(), moreListeners.begin(), moreListeners.end());
        return Replay::run(*pf, sr, srt, srs, gtw, vis, settings, listeners, stats);
    }

    std::vector<uint64_t> updateTimes() const {
        std::vector<uint64_t> ts;
        for (const ReplayUpdate& u : log.updates) ts.push_back(u.ts);
        return ts;
    }
};

TEST_F(ReplayOnSmallGrid, updatesOnTheFirstRecordAndThenMoreThan500msAfterThePrevious) {
    const ReplayResult r = replay(recordsAt(0, {1000, 1500, 1501, 2001, 2002, 2600}));

    const std::vector<uint64_t> expected = {1000, 1501, 2002, 2600};
    EXPECT_EQ(updateTimes(), expected);
    ASSERT_EQ(transition->calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(transition->calls[i].ts, expected[i]) << i;
    EXPECT_EQ(r.records, 6u);
    EXPECT_EQ(r.updates, 4);
    EXPECT_EQ(r.firstTS, 1000u);
    EXPECT_EQ(r.lastTS, 2600u);
}

TEST_F(ReplayOnSmallGrid, stepsBecomeWalkedMetresThatRepeatUntilTheNextStep) {
    // Updates at 0, 600, 1200, 1800, 2400 ms; the steps at 300 and 600 lie
    // exactly on a record's time and wait for the next record.
    replay(recordsAt(5000, {0, 300, 600, 900, 1200, 1800, 2400}), "300\n600\n1300\n1350\n1400\n");

    const std::vector<float> expected = {0.0f, 0.71f, 0.71f, static_cast<float>(3 * 0.71),
                                         static_cast<float>(3 * 0.71)};
    ASSERT_EQ(transition->calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(transition->calls[i].ctrl.walked_m, expected[i]) << i;
    EXPECT_EQ(transition->calls[0].ctrl.headingChange_rad, 0.0f);
}

TEST_F(ReplayOnSmallGrid, theStepLengthOfTheSettingsScalesTheWalkedMetres) {
    ReplaySettings settings = headless();
    settings.stepLength_m = 0.5;
    replay(recordsAt(5000, {0, 600, 1200}), "100\n700\n800\n900\n", "", settings);

    const std::vector<float> expected = {0.0f, 0.5f, 1.5f};
    ASSERT_EQ(transition->calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(transition->calls[i].ctrl.walked_m, expected[i]) << i;
    EXPECT_EQ(ReplaySettings().stepLength_m, 0.71);
}

// Each step walks the Weinberg length of the accelerometer's range since the
// previous step, 0.5 × range^(1/4); a step with fewer than two samples in its
// window walks the fixed length.
TEST_F(ReplayOnSmallGrid, weinbergStepsWalkTheirOwnLengthFromTheAccelerometer) {
    ReplaySettings settings = headless();
    settings.stepLength_m = 0.6;
    settings.weinbergK = 0.5;
    const std::string log = orientation(5000) + "5100;0;10;0;0;\n5200;0;0;2;0;\n5300;0;0;0;18;\n" +
                            "5400;0;0;0;17;\n" + orientation(5600) + "5800;0;0;0;17.5;\n5900;0;100;0;0;\n" +
                            orientation(6200);
    // updates at 0, 600 and 1200 ms: the first step's range is 18 - 2, the
    // second's 18 - 17, the third's window holds 17.5 alone
    replay(log, "300\n800\n850\n", "", settings);

    const std::vector<float> expected = {0.0f, 1.0f, static_cast<float>(0.5 + 0.6)};
    ASSERT_EQ(transition->calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(transition->calls[i].ctrl.walked_m, expected[i]) << i;
}

TEST_F(ReplayOnSmallGrid, aMalformedAccelerometerRecordEndsAWeinbergReplayWithItsLine) {
    ReplaySettings settings = headless();
    settings.weinbergK = 0.5;
    const std::string log = orientation(5000) + "5100;0;10;0;0;\n5200;0;1;2\n" + orientation(5600);
    EXPECT_THROW(replay(log, "300\n", "", settings), SensorFileError);
    EXPECT_NE(thrown([&] { replay(log, "300\n", "", settings); }).find("log.csv:3"), std::string::npos);

    // the fixed step length reads no accelerometer record
    replay(log, "300\n");
    ASSERT_FALSE(transition->calls.empty());
    EXPECT_EQ(transition->calls.back().ctrl.walked_m, 0.71f);
}

TEST_F(ReplayOnSmallGrid, turnsInDegreesBecomeTheHeadingChangeOfTheirInterval) {
    replay(recordsAt(5000, {0, 600, 1200, 1800}), "", "100;90;0\n700;30;0\n800;15;0\n");

    ASSERT_EQ(transition->calls.size(), 4u);
    EXPECT_FLOAT_EQ(transition->calls[1].ctrl.headingChange_rad, static_cast<float>(Angle::PI / 2));
    // The sums restart after every update: 30 + 15 degrees.
    EXPECT_FLOAT_EQ(transition->calls[2].ctrl.headingChange_rad, static_cast<float>(Angle::PI / 4));
    EXPECT_FLOAT_EQ(transition->calls[3].ctrl.headingChange_rad, static_cast<float>(Angle::PI / 4));
}

// Two steps and a quarter turn, then the walker stands still for three
// updates: a cleared control leaves every particle where it stood and as it
// was heading, while the defined control walks and turns on as before.
class StandingWalker : public ReplayOnSmallGrid {
protected:
    void check(const bool clear) {
        ReplaySettings settings = headless();
        settings.clearControl = clear;
        // Updates at 0, 600, 1200, 1800, 2400 and 3000 ms.
        replay(recordsAt(5000, {0, 600, 1200, 1800, 2400, 3000}), "300\n900\n", "100;90;0\n", settings);

        ASSERT_EQ(transition->calls.size(), 6u);
        ASSERT_EQ(log.updates.size(), 6u);
        for (size_t i = 0; i < transition->calls.size(); ++i) {
            const RecordingTransition::Call& c = transition->calls[i];
            // The step at 300 ms falls into the second update's interval,
            // the one at 900 ms into the third's; the turn into the second's.
            const bool stepped = i == 1 || i == 2;
            const bool turning = i == 1;
            const float walked = (i == 0 || (clear && !stepped)) ? 0.0f : 0.71f;
            const float turn = (i == 0 || (clear && !turning)) ? 0.0f : Angle::degToRad(90);
            EXPECT_EQ(c.ctrl.walked_m, walked) << i;
            EXPECT_FLOAT_EQ(c.ctrl.headingChange_rad, turn) << i;
            EXPECT_EQ(log.updates[i].ctrl.walked_m, walked) << i;
            if (i >= 3) {
                if (clear) {
                    EXPECT_EQ(c.moved, 0u) << i;
                    EXPECT_EQ(c.turned, 0u) << i;
                } else {
                    EXPECT_GT(c.moved, NUM_PARTICLES / 2u) << i;
                    EXPECT_GT(c.turned, NUM_PARTICLES / 2u) << i;
                }
            }
        }
        // The steps move the cloud under either control.
        EXPECT_GT(transition->calls[1].moved, NUM_PARTICLES / 2u);
        EXPECT_GT(transition->calls[2].moved, NUM_PARTICLES / 2u);
    }
};

TEST_F(StandingWalker, aClearedControlMovesNoParticle) {
    check(true);
}

TEST_F(StandingWalker, theDefinedControlRepeatsTheLastDistanceAndTurn) {
    check(false);
}

TEST_F(ReplayOnSmallGrid, aSpinOfMoreThanATurnWithinOneUpdateAsksForTheSameDirectionModuloWholeTurns) {
    // 3 x 170 degrees within one update: the walker could not turn by the sum itself.
    replay(recordsAt(5000, {0, 600, 1200}), "", "100;170;0\n200;170;0\n300;170;0\n700;300;0\n");

    ASSERT_EQ(transition->calls.size(), 3u);
    EXPECT_FLOAT_EQ(transition->calls[1].ctrl.headingChange_rad, Angle::degToRad(510.0f - 360.0f));
    // below 0.9 of a turn the sum is passed on as it is
    EXPECT_FLOAT_EQ(transition->calls[2].ctrl.headingChange_rad, Angle::degToRad(300.0f));
}

TEST_F(ReplayOnSmallGrid, fromThe11thUpdateOnEachEstimateIsScoredAgainstTheGroundTruth750msEarlier) {
    // Ground truth along x, 10 cm per 100 ms from ts 1000 to 10000.
    gtw.add(1000, Point3(0, 0, 0));
    gtw.add(10000, Point3(900, 0, 0));
    std::vector<uint64_t> offsets;
    for (uint64_t k = 0; k < 13; ++k) offsets.push_back(600 * k);
    replay(recordsAt(1000, offsets));

    ASSERT_EQ(log.updates.size(), 13u);
    const std::vector<std::string> statLines = lines(stats.str());
    ASSERT_EQ(statLines.size(), 3u);
    for (size_t i = 0; i < statLines.size(); ++i)
        EXPECT_EQ(statLines[i].rfind("cnt(" + std::to_string(i + 1) + ")\t", 0), 0u) << statLines[i];

    for (const ReplayUpdate& u : log.updates) {
        EXPECT_EQ(u.scored, u.cnt > 10) << u.cnt;
        const float gtX = u.ts - 750 < 1000 ? 0.0f : static_cast<float>(u.ts - 750 - 1000) / 10.0f;
        EXPECT_NEAR(u.gt.x, gtX, 1e-3) << u.cnt;
        if (u.scored) {
            EXPECT_FLOAT_EQ(u.err_cm, (u.est - u.gt).length());
        }
    }
    // The statistics hold exactly the errors of the scored updates.
    Orvel::Statistics<double> expected;
    for (const ReplayUpdate& u : log.updates)
        if (u.scored) expected.add(u.err_cm);
    EXPECT_EQ(statLines.back(), expected.asString());
}

TEST_F(ReplayOnSmallGrid, aLogStartingWithin750msOfTimeZeroTakesTheFirstWaypoint) {
    gtw.add(500, Point3(0, 0, 0));
    gtw.add(5000, Point3(1000, 0, 0));
    replay(recordsAt(0, {600, 1200}));

    ASSERT_EQ(log.updates.size(), 2u);
    EXPECT_EQ(log.updates[0].gt, Point3(0, 0, 0));
}

TEST_F(ReplayOnSmallGrid, theViewShowsTheBarometerLabelOnlyOnceTheBarometerHasAnObservation) {
    // Barometer lines every 500 ms: updates at 1000, 2000, ..., 6000; the
    // reader yields nothing during its first 3 s, so from 4000 on.
    std::string logText;
    for (uint64_t ts = 1000; ts <= 6000; ts += 500) logText += std::to_string(ts) + ";5;1000.5\n";

    ReplaySettings settings = headless();
    settings.drawView = true;
    vis.gp.debug = true;
    testing::internal::CaptureStdout();
    replay(logText, "", "", settings);
    const std::string frames = testing::internal::GetCapturedStdout();

    // Piece k holds the commands of frame k up to its label 111.
    std::vector<std::string> pieces;
    const std::string mark = "set label 111 '";
    size_t start = 0;
    for (size_t at = frames.find(mark); at != std::string::npos; at = frames.find(mark, at + 1)) {
        pieces.push_back(frames.substr(start, at - start));
        start = at;
    }
    ASSERT_EQ(pieces.size(), 6u);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const bool hasBaro = pieces[k].find("set label 112 'baro: ") != std::string::npos;
        EXPECT_EQ(hasBaro, k >= 3) << "frame " << k;
    }
    EXPECT_NE(pieces[3].find("set label 112 'baro: 0' at screen 0.1,0.2\n"), std::string::npos);

    // The last frame holds every 15th particle: 0, 15, ..., 135 of 150.
    std::stringstream drawn;
    vis.particles.addDataTo(drawn);
    std::stringstream expected;
    const auto& particles = pf->getParticles();
    for (size_t i = 0; i < particles.size(); i += 15) {
        const MyGridNode& n = *particles[i].state.walkState.node;
        expected << n.x_cm << ' ' << n.y_cm << ' ' << n.z_cm << "\n";
    }
    expected << "e\n";
    EXPECT_EQ(drawn.str(), expected.str());
    EXPECT_EQ(lines(drawn.str()).size(), 10u + 1);
    EXPECT_NE(
        frames.find("set label 111 '0:0' at screen 0.1,0.1\nset arrow 999 from screen 0.1,0.1 to screen "
                    "0.15,0.1\n"),
        std::string::npos);
}

TEST_F(ReplayOnSmallGrid, aHeadlessReplaySendsTheViewNothing) {
    vis.gp.debug = true;
    testing::internal::CaptureStdout();
    replay(recordsAt(1000, {0, 600, 1200}));
    const std::string text = testing::internal::GetCapturedStdout();

    EXPECT_EQ(log.updates.size(), 3u);
    EXPECT_EQ(text, "");
}

TEST_F(ReplayOnSmallGrid, aMalformedRecordStopsTheReplayNamingFileAndLine) {
    const std::string logText = recordsAt(1000, {0, 600}) + "1700;8;00:04:96:6b:64:99;2437;-6x7;\n";
    try {
        replay(logText);
        FAIL() << "the malformed scan was accepted";
    } catch (const SensorFileError& e) {
        EXPECT_NE(std::string(e.what()).find("log.csv:3:"), std::string::npos) << e.what();
    }
    EXPECT_EQ(log.updates.size(), 2u);
}

TEST_F(ReplayOnSmallGrid, anUpdateWhoseWeightsAllVanishNamesItsRecordTheModelAndTheRecordItScored) {
    // 200 sightings 50 dB below what any place of the grid would receive.
    std::string scan;
    for (int i = 0; i < 200; ++i) scan += "00:04:96:6b:64:99;2437;-150;";
    const std::string logText = recordsAt(1000, {0, 600}) + "1700;8;" + scan + "\n" + orientation(2200);

    const std::string msg = thrown([&] { replay(logText); });
    EXPECT_NE(
        msg.find("log.csv:4: filter update 3 at 2200 ms: the sum of particle weights is NaN! The weights "
                 "add up to 0: the WiFi model scored every one of the 150 particles 0 (its scan holds "
                 "200 surveyed access points); the last WiFi record it scored is "),
        std::string::npos)
        << msg;
    EXPECT_NE(msg.find("log.csv:3 (1700 ms)"), std::string::npos) << msg;
    EXPECT_EQ(log.updates.size(), 2u);
}

TEST_F(ReplayOnSmallGrid, aPressureJumpThatNoParticleExplainsIsBlamedOnTheBarometerRecord) {
    // 1000 hPa for the reference, then 1200 hPa: a change of 200 hPa in a flat storey.
    std::string logText;
    for (uint64_t ts = 1000; ts <= 9000; ts += 200)
        logText += std::to_string(ts) + (ts < 6000 ? ";5;1000\n" : ";5;1200\n");

    const std::string msg = thrown([&] { replay(logText); });
    const size_t colon = msg.find(": filter update ");
    ASSERT_NE(colon, std::string::npos) << msg;
    const std::string place = msg.substr(0, colon);
    EXPECT_NE(place.find("log.csv:"), std::string::npos) << msg;
    EXPECT_NE(
        msg.find("the barometer model scored every one of the 150 particles 0 (observed pressure change "),
        std::string::npos)
        << msg;
    // Every record is a barometer reading: the update's own record was scored.
    EXPECT_NE(msg.find("the last barometer record it scored is " + place + " ("), std::string::npos) << msg;
    EXPECT_GT(log.updates.size(), 8u);
}

// A lag of 0 gives every update the filter's own estimate, so the smoothed
// columns repeat the filter's only if the smoother numbers the updates as
// the replay does. The particles walk, so that no two updates agree.
TEST_F(ReplayOnSmallGrid, aRecordingSmootherNumbersTheUpdatesAsTheReplayDoes) {
    Smoother smoother({Method::Smoothing::FixedLag, 0});
    pf->setEstimation(std::make_unique<RecordingEstimation>(
        std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>(), smoother));
    RunReport report({0, 380, 720, 1060});
    report.smoothWith(smoother);
    std::ostringstream csv;
    report.writeCsvTo(csv);
    moreListeners.push_back(&report);

    std::vector<uint64_t> offsets;
    std::string steps;
    for (uint64_t k = 0; k < 15; ++k) {
        offsets.push_back(600 * k);
        steps += std::to_string(600 * k + 300) + "\n";
    }
    replay(recordsAt(1000, offsets), steps);
    report.finishSmoothing();

    EXPECT_EQ(smoother.getRecordedUpdates(), 15);
    ASSERT_EQ(report.getScored().size(), 5u);
    for (size_t i = 0; i < report.getScored().size(); ++i) {
        const ScoredUpdate& s = report.getScored()[i];
        EXPECT_TRUE(s.smoothed);
        EXPECT_EQ(s.smoothedEst, s.est) << s.cnt;
        EXPECT_EQ(s.smoothedErr_cm, s.err_cm) << s.cnt;
        if (i > 0) {
            EXPECT_NE(s.est, report.getScored()[i - 1].est) << s.cnt;
        }
    }
    const std::vector<std::string> rows = lines(csv.str());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], std::string(RunReport::CSV_HEADER) + RunReport::CSV_SMOOTHED_COLUMNS);
    EXPECT_EQ(rows[1].rfind("11,", 0), 0u) << rows[1];
}

} // namespace
