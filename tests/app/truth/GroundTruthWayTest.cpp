/*
 * Checks how makeGroundTruthWay joins the type 99 records of a sensor log with a list of waypoint
 * ids into a timed path, and what its errors say. Each test writes a few records to a temporary
 * log, opens a SensorReader on it and passes both the reader and the ids on. Successful cases
 * inspect the returned way or the position the reader is left at. Failing cases go through
 * errorOf, which turns the exception into text, and contains then looks for the fragments that
 * must be named.
 */
#include "app/truth/GroundTruthWay.h"
#include "app/reader/SensorFileError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A sensor log written into a temporary directory of its own, removed with the fixture.
class TempLog {
public:
    explicit TempLog(const std::string& content) {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char dirName[] = "/tmp/orvel-gt-XXXXXX";
        if (mkdtemp(dirName) == nullptr) throw std::runtime_error("cannot create a temporary directory");
        dir = dirName;
        path = dir + "/walk.csv";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it.
        std::ofstream(path) << content;
    }
    ~TempLog() { std::filesystem::remove_all(dir); }
    // A copy would share the directory, and the first destructor to run would delete it under the
    // other object.
    TempLog(const TempLog&) = delete;
    TempLog& operator=(const TempLog&) = delete;

    std::string dir;
    std::string path;
};

const std::unordered_map<int, Point3> WAYPOINTS = {
    {29, Point3(0, 0, 0)},
    {28, Point3(200, 0, 0)},
    {27, Point3(200, 400, 380)},
};

// Returns the message of either exception type; any other type escapes and fails the test. When
// nothing is thrown, the placeholder text matches none of the expected fragments.
std::string errorOf(SensorReader& sr, const std::vector<int>& ids) {
    try {
        makeGroundTruthWay(sr, WAYPOINTS, ids);
    } catch (const Exception& e) {
        return e.what();
    } catch (const SensorFileError& e) {
        return e.what();
    }
    return "<no exception>";
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(GroundTruthWay, PairsTheNthMarkerWithTheNthWaypointAndIgnoresOtherRecords) {
    const TempLog log("500;8;00:04:96:6b:64:99;2437;-67;\n"
                      "1000;99;1\n"
                      "1800;5;1013.25\n"
                      "3000;99;1\n"
                      "4000;99;1\n"
                      "4200;9;48:EF:8D:77:66:DF;-71\n");
    SensorReader sr(log.path);
    const GroundTruthWay gtw = makeGroundTruthWay(sr, WAYPOINTS, {29, 28, 27});

    ASSERT_EQ(gtw.getWay().size(), 3u);
    EXPECT_EQ(gtw.getWay()[0].key, 1000u);
    EXPECT_EQ(gtw.getWay()[1].key, 3000u);
    EXPECT_EQ(gtw.getWay()[2].key, 4000u);
    // 2000 is halfway between the markers at 1000 and 3000, so x is halfway from 0 to 200.
    EXPECT_EQ(gtw.getPosAtTime(2000), Point3(100, 0, 0));
    // Times before the first marker or after the last one are clamped to the end waypoints.
    EXPECT_EQ(gtw.getPosAtTime(500), Point3(0, 0, 0));
    EXPECT_EQ(gtw.getPosAtTime(3000), Point3(200, 0, 0));
    EXPECT_EQ(gtw.getPosAtTime(3500), Point3(200, 200, 190));
    EXPECT_EQ(gtw.getPosAtTime(9000), Point3(200, 400, 380));
}

TEST(GroundTruthWay, FewerMarkersThanWaypointsNameBothCounts) {
    // A lost marker would pair every later marker with the wrong waypoint.
    const TempLog log("1000;99;1\n3000;99;1\n");
    SensorReader sr(log.path);
    const std::string msg = errorOf(sr, {29, 28, 27});
    EXPECT_TRUE(contains(msg, log.path + ": the log holds 2 ground-truth markers")) << msg;
    EXPECT_TRUE(contains(msg, "has 3 waypoints")) << msg;
}

TEST(GroundTruthWay, RewindsTheLogToItsFirstRecord) {
    const TempLog log("700;6;1.5;-2;3;\n1000;99;1\n3000;99;1\n");
    SensorReader sr(log.path);
    // The result is dropped because only the reader's position matters here. The record at 700
    // precedes the first marker, so getting it back shows a rewind to the start of the log, not to
    // the first marker.
    makeGroundTruthWay(sr, WAYPOINTS, {29, 28});
    ASSERT_TRUE(sr.hasNext());
    const SensorEntry first = sr.getNext();
    EXPECT_EQ(first.ts, 700u);
    EXPECT_EQ(first.idx, 6);
}

TEST(GroundTruthWay, RepeatedFirstIdKeepsTheWalkerOnTheFirstWaypointBetweenTheFirstTwoMarkers) {
    const TempLog log("1000;99;1\n2000;99;1\n4000;99;1\n");
    SensorReader sr(log.path);
    const GroundTruthWay gtw = makeGroundTruthWay(sr, WAYPOINTS, {29, 29, 28});
    EXPECT_EQ(gtw.getWay()[0].value, WAYPOINTS.at(29));
    EXPECT_EQ(gtw.getWay()[1].value, WAYPOINTS.at(29));
    EXPECT_EQ(gtw.getPosAtTime(1500), WAYPOINTS.at(29));
    // The walk to waypoint 28 starts at the second marker: 3000 is halfway from 2000 to 4000,
    // giving x = 100.
    EXPECT_EQ(gtw.getPosAtTime(3000), Point3(100, 0, 0));
}

TEST(GroundTruthWay, UnknownWaypointIdFailsBeforeTheLogIsRead) {
    const TempLog log("1000;99;1\n3000;99;1\n");
    SensorReader sr(log.path);
    const std::string msg = errorOf(sr, {29, 42, 28});
    EXPECT_TRUE(contains(msg, "not found")) << msg;
    EXPECT_TRUE(contains(msg, "42")) << msg;
    EXPECT_EQ(sr.getNext().ts, 1000u);
}

TEST(GroundTruthWay, LogWithoutMarkersNamesTheFileAndTheFailedCondition) {
    const TempLog log("1000;8;00:04:96:6b:64:99;2437;-67;\n2000;5;1013.25\n");
    SensorReader sr(log.path);
    const std::string msg = errorOf(sr, {29, 28});
    EXPECT_TRUE(contains(msg, "no ground-truth marker (type 99) in " + log.path)) << msg;
    EXPECT_TRUE(contains(msg, "expected at least one marker record")) << msg;
    EXPECT_FALSE(contains(msg, "failed)")) << msg;
}

TEST(GroundTruthWay, MarkersOutOfOrderNameTheFileAndLine) {
    // The log must be in time order as a whole: the reader names the marker.
    const TempLog log("1000;99;1\n3000;8;00:04:96:6b:64:99;2437;-67;\n3000;99;1\n2500;99;1\n");
    SensorReader sr(log.path);
    const std::string msg = errorOf(sr, {29, 28, 27});
    EXPECT_TRUE(contains(msg, log.path + ":4:")) << msg;
    EXPECT_TRUE(contains(msg, "earlier than 3000 ms")) << msg;
    EXPECT_TRUE(contains(msg, "\"2500\"")) << msg;
}

TEST(GroundTruthWay, EqualMarkerTimesAreRejected) {
    const TempLog log("1000;99;1\n1000;99;1\n");
    SensorReader sr(log.path);
    const std::string msg = errorOf(sr, {29, 28});
    EXPECT_TRUE(contains(msg, "entries must be ordered!")) << msg;
    EXPECT_TRUE(contains(msg, log.path + ":2:")) << msg;
}

TEST(GroundTruthWay, MoreMarkersThanWaypointsNameBothCounts) {
    const TempLog log("1000;99;1\n2000;99;1\n3000;99;1\n3500;5;1013.25\n4000;99;1\n");
    SensorReader sr(log.path);
    const std::string msg = errorOf(sr, {29, 28});
    EXPECT_TRUE(contains(msg, log.path + ":3:")) << msg;
    EXPECT_TRUE(contains(msg, "holds 4 ground-truth markers")) << msg;
    EXPECT_TRUE(contains(msg, "only 2 waypoints")) << msg;
}
