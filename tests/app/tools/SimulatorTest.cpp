// End to end: recordings of the four walks of the bundled building, written
// by the simulator and read back by the evaluation's own readers and
// ground-truth construction, checked for plausibility against the truth they
// were made from. The walk-planning errors on a small building.

#include "app/baro/BarometerSensorReader.h"
#include "app/eval/WalkedPaths.h"
#include "app/observation/MACAddress.h"
#include "app/radio/BeaconSensorReader.h"
#include "app/radio/OrientationSensorReader.h"
#include "app/radio/Settings.h"
#include "app/radio/WiFiSensorReader.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/truth/GroundTruthWay.h"
#include "app/truth/TruthFile.h"
#include "tests/app/tools/SimTestSupport.h"
#include "tests/support/BundledSite.h"
#include "tools/sim/RecordingFiles.h"
#include "tools/sim/SimError.h"
#include "tools/sim/WalkSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sim::Recording;
using sim::RecordingFiles;
using sim::SimConfig;
using sim::WalkSample;
using sim::WalkSimulator;

const Helper::VordaFloors& floors() {
    return simtest::bundledBuilding().floors;
}

// Builds a new simulator on the shared bundled building for each call, so two recordings of one
// sequence can differ only through the SimConfig passed in.
Recording simulate(const std::string& sequence, const SimConfig& cfg = SimConfig()) {
    const simtest::Building& b = simtest::bundledBuilding();
    const WalkSimulator<MyGridNode> s(b.grid, b.floors, b.azimuth_deg);
    return s.simulate(WalkedPaths::get(sequence), cfg);
}

// Binary mode keeps the bytes as written, which the same-seed comparison needs. A file that cannot
// be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Everything the evaluation reads from one recording.
struct ReadBack {
    std::vector<SensorEntry> log;
    std::vector<float> steps;
    std::vector<SensorEntryTurn> turns;
    // Number of log records per record type, keyed by SensorEntry::idx. A type that does not occur
    // has no key, so count() tells whether it was seen.
    std::map<int, int> perType;
};

// Reads the three files with the evaluation's own readers and keeps the log, steps and turns in
// file order. Along the way it passes each WiFi, beacon, pressure and orientation record through
// its parser, so a payload the evaluation could not use shows up here.
ReadBack readBack(const RecordingFiles::Written& w) {
    ReadBack r;
    SensorReader sr(w.log);
    // One reader for the whole log, outside the loop, so it sees the pressure records as one
    // continuous series.
    BarometerSensorReader baro;
    while (sr.hasNext()) {
        const SensorEntry se = sr.getNext();
        ++r.perType[se.idx];
        // every payload the evaluation parses parses
        if (se.idx == 8) {
            EXPECT_FALSE(WiFiSensorReader::readWifi(se).entries.empty());
        }
        // The result is dropped: the call is made only to run the parser over the payload.
        if (se.idx == 9) BeaconSensorReader::getBeacon(se);
        if (se.idx == 5) baro.readBarometer(se);
        if (se.idx == 6) OrientationSensorReader::read(se);
        EXPECT_FALSE(se.data.empty());
        r.log.push_back(se);
    }
    SensorReaderStep steps(w.steps);
    while (steps.hasNext()) r.steps.push_back(steps.getNext());
    SensorReaderTurn turns(w.turns);
    while (turns.hasNext()) r.turns.push_back(turns.getNext());
    return r;
}

// The parameter is the name of a sequence in WalkedPaths; each TEST_P below runs once for each
// name in the instantiation.
class SimulatedWalk : public ::testing::TestWithParam<std::string> {};

TEST_P(SimulatedWalk, FilesParseWithTheReadersAndTheGroundTruthPassesEveryWaypointAtItsMarker) {
    const std::vector<int>& ids = WalkedPaths::get(GetParam());
    const Recording rec = simulate(GetParam());
    const simtest::TempDir dir;
    // With no names given, the log is named after its first timestamp, the same 1454775984079 that
    // the first record is checked for below, and the other files get their fixed names.
    const RecordingFiles::Written w = RecordingFiles::write(rec, dir.path, {});
    EXPECT_EQ(w.log, dir / "1454775984079.csv");
    EXPECT_EQ(w.steps, dir / "Steps2.txt");
    EXPECT_EQ(w.turns, dir / "Turns.txt");
    EXPECT_EQ(w.truth, dir / "truth.csv");

    const ReadBack r = readBack(w);
    ASSERT_EQ(r.log.size(), rec.log.size());
    EXPECT_EQ(r.log.front().ts, 1454775984079u);
    // Records of different sensors may share a millisecond, so equal times pass here. The turn
    // samples below must strictly increase.
    for (size_t i = 1; i < r.log.size(); ++i) ASSERT_LE(r.log[i - 1].ts, r.log[i].ts) << "record " << i;
    // One marker per entry of the sequence, so a waypoint listed twice needs two markers.
    EXPECT_EQ(r.perType.at(99), static_cast<int>(ids.size()));
    // Type 9, the beacons, is not required, though readBack parses any it finds.
    for (const int type : {0, 3, 5, 6, 8}) EXPECT_GT(r.perType.count(type), 0u) << type;

    // Log times are absolute, while the step and turn files count milliseconds from the start of
    // the log. Their upper bound is therefore the length of the log, not its last timestamp.
    const double duration_ms = static_cast<double>(r.log.back().ts - r.log.front().ts);
    ASSERT_EQ(r.steps.size(), rec.steps.size());
    ASSERT_EQ(r.turns.size(), rec.turns.size());
    EXPECT_TRUE(std::is_sorted(r.steps.begin(), r.steps.end()));
    EXPECT_GE(r.steps.front(), 0.0f);
    EXPECT_LE(r.steps.back(), duration_ms);
    for (size_t i = 1; i < r.turns.size(); ++i) ASSERT_LT(r.turns[i - 1].ts, r.turns[i].ts);
    EXPECT_LE(r.turns.back().ts, duration_ms);

    // The log is opened again because readBack ran its own reader to the end, and the ground truth
    // is built from the markers from the start.
    SensorReader sr(w.log);
    const GroundTruthWay gtw = makeGroundTruthWay(sr, floors().gtwp, ids);
    ASSERT_EQ(gtw.getWay().size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const uint64_t ts = gtw.getWay()[i].key;
        EXPECT_EQ(gtw.getPosAtTime(ts), floors().gtwp.at(ids[i]));
        // the simulated walker really stood there at that moment
        const WalkSample& s = rec.truth.at((ts - r.log.front().ts) / 1000.0);
        // Positions are in centimetres, so the walker must be within 1 cm of the waypoint. The
        // truth is asked in seconds since the first record, hence the conversion of the absolute
        // marker time.
        EXPECT_LT(s.pos.getDistance(floors().gtwp.at(ids[i])), 1.0f) << "waypoint " << ids[i];
    }
    // truth.csv is the walker's path every 100 ms and at its end, in log time, to 0.1 cm
    const TruthFile truth = TruthFile::read(w.truth);
    const std::vector<WalkSample>& samples = rec.truth.samples;
    // Samples lie 10 ms apart, so every tenth is written, plus the last one if it is not a tenth.
    // 1001 samples give 1010 / 10 = 101 rows, the last included, since 1000 % 10 is 0. 1005
    // samples give 101 rows and one more for the end, 102.
    ASSERT_EQ(truth.getPath().size(), (samples.size() + 9) / 10 + ((samples.size() - 1) % 10 != 0 ? 1 : 0));
    EXPECT_EQ(truth.getPath().firstTime_ms(), static_cast<double>(r.log.front().ts));
    EXPECT_EQ(truth.getPath().lastTime_ms(), r.log.front().ts + std::round(samples.back().t_s * 1000));
    for (size_t i = 0; i < samples.size(); i += 10) {
        const Point3 p = truth.at(r.log.front().ts + std::round(samples[i].t_s * 1000));
        // Rounding to 0.1 cm moves each coordinate by at most 0.05 cm, so a point moves by at most
        // 0.05 * sqrt(3) = 0.0866 cm.
        ASSERT_LT(p.getDistance(samples[i].pos), 0.087f) << "sample " << i;
    }
    // The file has a row only every 100 ms, in which a walker at 1.6 m/s covers 16 cm. A marker
    // falling between two rows therefore gets a wider limit than the 1 cm used against the full
    // samples.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_LT(truth.at(static_cast<double>(gtw.getWay()[i].key)).getDistance(floors().gtwp.at(ids[i])),
                  20.0f)
            << "waypoint " << ids[i];

    // the dbl sequences: two markers at the start, a few seconds apart
    EXPECT_GE(gtw.getWay()[1].key - gtw.getWay()[0].key, 3000u);
    EXPECT_LE(gtw.getWay()[1].key - gtw.getWay()[0].key, 6000u);
}

TEST_P(SimulatedWalk, WalkerStaysOnWalkableGroundAndNeverWalksThroughAWall) {
    const Recording rec = simulate(GetParam());
    const Helper::VordaFloors& f = floors();
    // storeys and heights run in parallel: index k is the same storey in both.
    const Floor* storeys[] = {&f.f0(), &f.f1(), &f.f2(), &f.f3()};
    const float heights[] = {f.h0().cm(), f.h1().cm(), f.h2().cm(), f.h3().cm()};
    int level = 0;
    for (size_t i = 1; i < rec.truth.samples.size(); ++i) {
        const Point3 a = rec.truth.samples[i - 1].pos, b = rec.truth.samples[i].pos;
        for (int k = 0; k < 4; ++k) {
            // Keeps only moves that lie wholly at one storey's height. Stairs are left out because
            // their points are between heights, and standing still because it gives a line of no
            // length. The heights are compared exactly, so level samples must carry the storey's
            // height unchanged.
            if (a.z != heights[k] || b.z != heights[k] || a == b) continue;
            ++level;
            for (const Line2& wall : storeys[k]->getObstacles()) {
                ASSERT_FALSE(Line2(a.x, a.y, b.x, b.y).getSegmentIntersection(wall))
                    << "at " << rec.truth.samples[i].t_s << " s on storey " << k;
            }
        }
    }
    // Without this the test would pass when no sample matched a storey height and no wall was
    // checked. 1000 moves of 10 ms are 10 s of level walking.
    EXPECT_GT(level, 1000);
}

TEST_P(SimulatedWalk, SensorsArePlausible) {
    const Recording rec = simulate(GetParam());
    const Settings survey;
    const double duration_s = rec.truth.duration_s();
    std::vector<uint64_t> wifiTs;
    int unknownAps = 0, knownAps = 0, baro = 0, orientation = 0;
    std::vector<std::pair<double, double>> heightPressure;
    double azimuthOff = 0;
    int azimuthCount = 0;
    for (const sim::LogRecord& r : rec.log) {
        // Wraps the record in memory as the readers would get it from a file, so the payloads are
        // tested here without writing anything.
        const SensorEntry se{r.ts, r.type, r.payload, "", 0};
        const double t_s = (r.ts - rec.log.front().ts) / 1000.0;
        if (r.type == 8) {
            wifiTs.push_back(r.ts);
            for (const WiFiObservationEntry& e : WiFiSensorReader::readWifi(se).entries) {
                EXPECT_GE(e.rssi, -95);
                EXPECT_LE(e.rssi, -30);
                (survey.getAP(MACAddress(e.mac)) ? knownAps : unknownAps)++;
            }
        } else if (r.type == 9) {
            const BeaconObservationEntry b = BeaconSensorReader::getBeacon(se);
            // An entry without a MAC carries no reading to check, so the signal range applies only
            // to the others.
            if (!b.mac.empty()) {
                EXPECT_GE(b.rssi, -100);
                EXPECT_LE(b.rssi, -40);
            }
        } else if (r.type == 5) {
            ++baro;
            heightPressure.emplace_back(rec.truth.at(t_s).pos.z / 100.0, std::stod(r.payload));
        } else if (r.type == 6) {
            ++orientation;
            const WalkSample& s = rec.truth.at(t_s);
            // The heading runs counter-clockwise from the plan's +x axis, a compass azimuth
            // clockwise from north, hence the minus. With +x at 113 degrees, a walker heading
            // along +y (90 degrees) should read 23.
            const double expected = simtest::bundledBuilding().azimuth_deg - s.heading_rad * 180.0 / M_PI;
            // The remainder brings the difference into -180 to 180 degrees, so 359 against 1
            // counts as 2 degrees off and not 358.
            azimuthOff +=
                std::abs(std::remainder(OrientationSensorReader::read(se).values[0] - expected, 360.0));
            ++azimuthCount;
        }
    }
    // a scan every 1 to 3 s, a missed one now and then
    ASSERT_GT(wifiTs.size(), 10u);
    for (size_t i = 1; i < wifiTs.size(); ++i) {
        EXPECT_GE(wifiTs[i] - wifiTs[i - 1], 1000u);
        // 9 s leaves room for two scans missed in a row at the longest spacing of 3 s.
        EXPECT_LE(wifiTs[i] - wifiTs[i - 1], 9000u);
    }
    EXPECT_NEAR(duration_s / wifiTs.size(), 2.0, 0.5);
    EXPECT_GT(knownAps, 2 * static_cast<int>(wifiTs.size()));
    EXPECT_GT(unknownAps, 0);
    EXPECT_NEAR(baro / duration_s, 8.0, 0.5);
    EXPECT_NEAR(orientation / duration_s, 25.0, 1.0);
    // azimuth follows the heading (with the sway, the magnetic disturbance and noise)
    EXPECT_LT(azimuthOff / azimuthCount, 10.0);

    // pressure falls by about 0.12 hPa per metre up: least squares over the walk
    double mz = 0, mp = 0;
    // The means come first because the sums of squares and products below are taken around them.
    for (const auto& [z, p] : heightPressure) {
        mz += z / heightPressure.size();
        mp += p / heightPressure.size();
    }
    double szz = 0, szp = 0, spp = 0;
    for (const auto& [z, p] : heightPressure) {
        szz += (z - mz) * (z - mz);
        szp += (z - mz) * (p - mp);
        spp += (p - mp) * (p - mp);
    }
    // szz is the spread of the heights in square metres and the divisor of the slope. On a single
    // storey it is close to zero and the slope would mean nothing, so only the scatter of the
    // pressure is checked then.
    if (szz > 1.0) {
        EXPECT_NEAR(szp / szz, -0.12, 0.01);
    } else {
        // a walk on one storey: only noise and weather
        EXPECT_LT(std::sqrt(spp / heightPressure.size()), 0.06);
    }
}

TEST_P(SimulatedWalk, StepsAndTurnsDescribeTheWalk) {
    // With gyroscope noise and drift off, the summed turns stay on the true heading for the whole
    // walk. Otherwise the error would add up and the 5 degree limit below would test the noise.
    SimConfig cleanGyro;
    cleanGyro.gyroNoise_degPerSqrtS = 0;
    cleanGyro.gyroDrift_degPerS = 0;
    const Recording rec = simulate(GetParam(), cleanGyro);

    double walked_m = 0;
    for (size_t i = 1; i < rec.truth.samples.size(); ++i)
        walked_m += rec.truth.samples[i].pos.getDistance(rec.truth.samples[i - 1].pos) / 100.0;
    // This average covers the whole walk, stairs included, so its range is wider than that of a
    // level stride.
    EXPECT_GE(walked_m / rec.steps.size(), 0.55);
    EXPECT_LE(walked_m / rec.steps.size(), 0.8);

    // Heading from the turn file, started at the true initial heading,
    // against the direction of motion seen in the positions, wherever the
    // walker goes straight for a second.
    double heading_deg = rec.truth.samples.front().heading_rad * 180.0 / M_PI;
    int compared = 0;
    for (const sim::TurnSample& t : rec.turns) {
        // Added before any of the skips below: each sample carries only a change, so leaving one
        // out would shift every later heading.
        heading_deg += t.deltaHeading_deg;
        const double t_s = t.ts / 1000.0;
        // straight for 1.5 s before: the walker has finished turning
        const Point3 a = rec.truth.at(t_s - 1.5).pos, b = rec.truth.at(t_s).pos,
                     c = rec.truth.at(t_s + 0.5).pos;
        const Point3 m = rec.truth.at(t_s - 0.75).pos;
        // Needs 120 cm in the 1.5 s before and 40 cm in the 0.5 s after, both 0.8 m/s, so that
        // directions taken from positions are meaningful. Differing heights mean stairs and are
        // skipped.
        if (a.getDistance(b) < 120 || b.getDistance(c) < 40 || a.z != c.z) continue;
        // The 1.5 s before are split in two halves. Their directions and the one after must agree
        // within 0.02 rad, about 1.1 degrees, which rules out a turn anywhere in the window.
        const double in = std::atan2(m.y - a.y, m.x - a.x), mid = std::atan2(b.y - m.y, b.x - m.x);
        const double out = std::atan2(c.y - b.y, c.x - b.x);
        if (std::abs(std::remainder(in - out, 2 * M_PI)) > 0.02 ||
            std::abs(std::remainder(mid - out, 2 * M_PI)) > 0.02)
            continue;
        EXPECT_NEAR(std::remainder(heading_deg - out * 180.0 / M_PI, 360.0), 0.0, 5.0)
            << "at " << t_s << " s";
        ++compared;
    }
    // Makes sure the skips above left enough samples for the comparison to mean something.
    EXPECT_GT(compared, 50);
}

INSTANTIATE_TEST_SUITE_P(BundledWalks, SimulatedWalk,
                         ::testing::Values("path1dbl", "path2dbl", "path3dbl", "path4dbl"));

TEST(Simulator, SameSeedSameFilesOtherSeedOtherFiles) {
    SimConfig cfg;
    cfg.seed = 99;
    // Separate folders, because the default file names are the same for all three recordings.
    const simtest::TempDir a, b, c;
    const RecordingFiles::Written wa = RecordingFiles::write(simulate("path3dbl", cfg), a.path, {});
    const RecordingFiles::Written wb = RecordingFiles::write(simulate("path3dbl", cfg), b.path, {});
    cfg.seed = 100;
    const RecordingFiles::Written wc = RecordingFiles::write(simulate("path3dbl", cfg), c.path, {});
    EXPECT_EQ(slurp(wa.log), slurp(wb.log));
    EXPECT_EQ(slurp(wa.steps), slurp(wb.steps));
    EXPECT_EQ(slurp(wa.turns), slurp(wb.turns));
    EXPECT_NE(slurp(wa.log), slurp(wc.log));
    EXPECT_NE(slurp(wa.steps), slurp(wc.steps));
}

TEST(Simulator, NoiseOfOneSensorLeavesTheOthersAlone) {
    SimConfig quiet;
    quiet.baroNoise_hPa = 0;
    const Recording base = simulate("path1dbl"), other = simulate("path1dbl", quiet);
    // Records are compared by index below, which needs both logs to be equally long.
    ASSERT_EQ(base.log.size(), other.log.size());
    int baroDiffers = 0;
    for (size_t i = 0; i < base.log.size(); ++i) {
        if (base.log[i].type == 5) {
            baroDiffers += base.log[i].payload != other.log[i].payload;
        } else {
            // Fails if switching off the pressure noise shifted the random numbers the other
            // sensors draw.
            ASSERT_EQ(base.log[i].payload, other.log[i].payload) << "record " << i;
        }
    }
    EXPECT_GT(baroDiffers, 0);
    EXPECT_EQ(base.steps, other.steps);
}

// The orientation's azimuth is the walking direction turned by the compass
// direction of the plan's +x axis that the simulator is given: the same walk
// for buildings facing four ways, each read against its own azimuth.
TEST(Simulator, OrientationAzimuthIsTheHeadingTurnedByTheBuildingsAzimuth) {
    const simtest::Building& b = simtest::bundledBuilding();
    for (const double building_deg : {0.0, 40.0, 113.0, 270.0}) {
        const Recording rec =
            WalkSimulator<MyGridNode>(b.grid, b.floors, building_deg).simulate({29, 28, 27}, SimConfig());
        double off_deg = 0;
        int n = 0;
        for (const sim::LogRecord& r : rec.log) {
            if (r.type != 6) continue;
            const WalkSample& s = rec.truth.at((r.ts - rec.log.front().ts) / 1000.0);
            const double azimuth_deg =
                OrientationSensorReader::read({r.ts, r.type, r.payload, "", 0}).values[0];
            off_deg +=
                std::abs(std::remainder(azimuth_deg - (building_deg - s.heading_rad * 180.0 / M_PI), 360.0));
            ++n;
        }
        // Also keeps the division below from running on zero readings; 100 of them are about 4 s
        // at 25 per second.
        ASSERT_GT(n, 100) << building_deg;
        EXPECT_LT(off_deg / n, 10.0) << "building azimuth " << building_deg;
    }
}

TEST(Simulator, StartTimeAndFileNamesAreConfigurable) {
    SimConfig cfg;
    cfg.start_ms = 1454776600000;
    const simtest::TempDir dir;
    // Neither level of deep/er exists yet, so writing has to create both. The three names are for
    // the log, the steps and the turns; the truth file keeps its own.
    const RecordingFiles::Written w =
        RecordingFiles::write(simulate("path2dbl", cfg), dir / "deep/er", {"log.csv", "s.txt", "t.txt"});
    EXPECT_EQ(w.log, dir / "deep/er/log.csv");
    SensorReader sr(w.log);
    EXPECT_EQ(sr.getNext().ts, 1454776600000u);
    EXPECT_TRUE(std::filesystem::exists(dir / "deep/er/s.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "deep/er/t.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "deep/er/truth.csv"));
}

TEST(Simulator, ALogNamedLikeAnotherFileOfTheRecordingIsRefused) {
    const simtest::TempDir dir;
    // Only the log's name is given, so it meets the default names of the truth and step files.
    for (const char* name : {"truth.csv", "Steps2.txt"}) {
        try {
            RecordingFiles::write(simulate("path2dbl", SimConfig()), dir.path, {name});
            ADD_FAILURE() << "no error for " << name;
        } catch (const sim::SimError& e) {
            EXPECT_NE(std::string(e.what()).find("the sensor log '" + std::string(name) +
                                                 "' would be written over by another file of the recording"),
                      std::string::npos)
                << e.what();
        }
    }
    // The refusal must come before the first file is written, or a partial recording would stay
    // behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

class SimulatorErrors : public ::testing::Test {
protected:
    // Runs a walk on a new small building and returns the error's text, or "<no error>" if it
    // succeeds, so that both outcomes can be compared as strings.
    static std::string errorOf(const std::vector<int>& ids) {
        const std::unique_ptr<simtest::Building> b = simtest::smallBuilding();
        try {
            WalkSimulator<MyGridNode>(b->grid, b->floors, b->azimuth_deg).simulate(ids, SimConfig());
        } catch (const sim::SimError& e) {
            return e.what();
        }
        return "<no error>";
    }
};

TEST_F(SimulatorErrors, NameTheWaypointAndWhatIsWrong) {
    // Entries are counted from 1 in the message: 7 is the second id given.
    EXPECT_EQ(errorOf({1, 7}),
              "waypoint id 7 (entry 2 of the sequence) is not in the drawing's waypoint table");
    EXPECT_EQ(errorOf({}), "the waypoint sequence is empty");
    EXPECT_NE(
        errorOf({1, 4}).find("waypoint 4 at (5000, 5000, 0) cm cannot be reached: the nearest walkable grid "
                             "node is "),
        std::string::npos);
    // Waypoint 5 lies 720 cm straight above waypoint 1, so this is the case of a missing route,
    // not of a point far from the grid.
    EXPECT_EQ(errorOf({1, 5}),
              "waypoint 5 at (300, 200, 720) cm cannot be reached from waypoint 1 at (300, 200, 0) "
              "cm: no walkable route over the grid connects them");
    // A waypoint repeated in a row and a return to the start are both valid.
    EXPECT_EQ(errorOf({1, 2, 3, 3, 1}), "<no error>");
}

TEST(RecordingFiles, UnwritableFolderIsAnErrorNamingIt) {
    const simtest::TempDir dir;
    // A regular file stands where the parent folder would be, so creating the folder below it must
    // fail.
    std::ofstream(dir / "file") << "x";
    try {
        RecordingFiles::prepareFolder(dir / "file/sub");
        FAIL() << "no error";
    } catch (const sim::SimError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot create the output folder '" + (dir / "file/sub") + "'"),
                  std::string::npos);
    }
}

} // namespace
