// The recordings that come with the program: where the evaluation looks for
// them, that its readers and its ground truth accept them, and that they
// stay small.

#include "app/eval/BundledWalks.h"
#include "app/eval/WalkedPaths.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/truth/GroundTruthWay.h"
#include "app/truth/TruthFile.h"
#include "tests/app/tools/SimTestSupport.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Everything known about a recorded walk is drawn from one pass over its log: the first and last
// timestamps and the number of markers. The parameterised test then rewinds that same reader to
// build the ground truth, compares it with truth.csv, and holds the step and turn files against
// the log's duration, so its later checks depend on the values gathered first. Two plain tests
// check fixed file paths and the evaluation's own list of walks against the folders on disk.
struct Recorded {
    std::string folder;
    std::string sequence;
};

// The build must define ORVEL_SOURCE_DIR as a string literal. The trailing slash lets the relative
// folders be appended directly.
const std::string ROOT = std::string(ORVEL_SOURCE_DIR) + "/";

class BundledRecording : public ::testing::TestWithParam<Recorded> {};

TEST_P(BundledRecording, IsOneLogNamedAfterItsFirstRecordWithStepsAndTurns) {
    const std::string folder = ROOT + GetParam().folder;
    std::vector<fs::path> logs;
    for (const auto& e : fs::directory_iterator(folder)) {
        // truth.csv has the same extension as the log, so it is excluded by name. Any other CSV
        // file in the folder counts as a second log and fails the check below.
        if (e.path().extension() == ".csv" && e.path().filename() != "truth.csv") logs.push_back(e.path());
        // a few MB at most
        EXPECT_LT(fs::file_size(e.path()), 3u * 1024 * 1024) << e.path();
    }
    // Fatal, because logs[0] is used from here on.
    ASSERT_EQ(logs.size(), 1u) << folder;
    ASSERT_TRUE(fs::exists(folder + "/Steps2.txt"));
    ASSERT_TRUE(fs::exists(folder + "/Turns.txt"));
    ASSERT_TRUE(fs::exists(folder + "/truth.csv"));

    SensorReader sr(logs[0].string());
    const SensorEntry first = sr.getNext();
    EXPECT_EQ(logs[0].filename().string(), std::to_string(first.ts) + ".csv");

    uint64_t last = first.ts;
    size_t markers = 0, records = 1;
    while (sr.hasNext()) {
        const SensorEntry se = sr.getNext();
        // Equal timestamps are allowed. The order also keeps the unsigned differences from
        // first.ts below from wrapping.
        ASSERT_GE(se.ts, last);
        last = se.ts;
        // The comparison adds 1 for a record with idx 99 and 0 for the others.
        markers += se.idx == 99;
        ++records;
    }
    const std::vector<int>& ids = WalkedPaths::get(GetParam().sequence);
    EXPECT_EQ(markers, ids.size());
    EXPECT_GT(last - first.ts, 60000u);

    // The loop above has used up the reader, and the ground truth needs the markers from the start
    // again.
    sr.rewind();
    const GroundTruthWay gtw = makeGroundTruthWay(sr, simtest::bundledBuilding().floors.gtwp, ids);
    EXPECT_EQ(gtw.getWay().size(), ids.size());
    // the recorded true path passes every waypoint at its marker
    const TruthFile truth = TruthFile::read(folder + "/truth.csv");
    // Exact comparison works here, as millisecond timestamps of this size fit a double without
    // rounding.
    EXPECT_EQ(truth.getPath().firstTime_ms(), static_cast<double>(first.ts));
    for (size_t i = 0; i < gtw.getWay().size(); ++i) {
        const auto& marker = gtw.getWay()[i];
        EXPECT_LT(truth.at(static_cast<double>(marker.key)).getDistance(marker.value), 20.0f)
            << "marker " << i + 1;
    }

    SensorReaderStep steps(folder + "/Steps2.txt");
    size_t numSteps = 0;
    float lastStep = 0;
    while (steps.hasNext()) {
        const float ts = steps.getNext();
        // Step times count from the start of the log. Since lastStep starts at 0, a negative first
        // step fails too.
        EXPECT_GE(ts, lastStep);
        EXPECT_LE(ts, static_cast<float>(last - first.ts));
        lastStep = ts;
        ++numSteps;
    }
    EXPECT_GT(numSteps, 80u);
    SensorReaderTurn turns(folder + "/Turns.txt");
    size_t numTurns = 0;
    while (turns.hasNext()) {
        // Turns are only bounded by the log's duration; their order is not checked.
        EXPECT_LE(turns.getNext().ts, static_cast<float>(last - first.ts));
        ++numTurns;
    }
    EXPECT_GT(numTurns, 300u);
}

INSTANTIATE_TEST_SUITE_P(FourWalks, BundledRecording,
                         ::testing::Values(Recorded{"measurements/bergwerk/path1/nexus/vor", "path1dbl"},
                                           Recorded{"measurements/bergwerk/path2/nexus/vor", "path2dbl"},
                                           Recorded{"measurements/bergwerk/path3/nexus/vor", "path3dbl"},
                                           Recorded{"measurements/bergwerk/path4/nexus/vor", "path4dbl"}));

TEST(BundledRecordings, PathOneLiesAtTheDataSetPaths) {
    for (const char* file : {"measurements/bergwerk/path1/nexus/vor/1454775984079.csv",
                             "measurements/bergwerk/path1/nexus/vor/Turns.txt",
                             "measurements/bergwerk/path1/nexus/vor/Steps2.txt"}) {
        EXPECT_TRUE(fs::exists(ROOT + file)) << file;
    }
}

TEST(BundledRecordings, EveryBundledWalkOfTheEvaluationHasItsRecording) {
    for (const BundledWalk& w : BundledWalks::all()) {
        const std::string folder = ROOT + w.folder;
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        // An entry without a log name is only checked for its folder and its sequence.
        if (!w.logName.empty()) {
            EXPECT_TRUE(fs::exists(folder + "/" + w.logName)) << w.name;
        }
        EXPECT_NE(WalkedPaths::find(w.sequence), nullptr) << w.sequence;
    }
}

} // namespace
