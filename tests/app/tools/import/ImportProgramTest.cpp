// orvel-import end to end: a hand-made log of every record type (a malformed
// line, an unknown type and WiFi scans over several lines among them)
// converts to exactly the expected files, which the program's own readers
// accept; an excerpt of a real log gives its published reference points;
// every refusal names the place and the expectation.

#include "tools/import/ImportProgram.h"
#include "app/radio/OrientationSensorReader.h"
#include "app/radio/WiFiSensorReader.h"
#include "app/reader/RecordingFiles.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "tests/app/eval/ProgramRun.h"
#include "tests/app/tools/SimTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each path below is built by plain concatenation, so the trailing slash matters. The constants
// are initialised in the order they stand, so this one has to stay above HANDMADE and SITE, which
// are made from it.
const std::string FIXTURES = std::string(ORVEL_SOURCE_DIR) + "/tests/fixtures/import/";
const std::string HANDMADE = FIXTURES + "handmade.txt";
// One argument in the option=value spelling, holding latitude, longitude and rotation in degrees.
// The bad --georef case further down passes option and value as two arguments, so both spellings
// are used.
const std::string MUSEUM = "--georef=49.46115181,11.11114911,69.264";

// What one import leaves behind for a check. In the cases here status 0 is a finished import, 1 a
// refusal over the log, the site, the waypoints or the output folder, and 2 a wrong command line.
struct Outcome {
    int status;
    std::string out, err;
};

// Calls the importer inside the test process with string streams in place of the console, so its
// summary and its diagnostics can be checked separately. The arguments start with the first real
// one, without a program name.
Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = logimport::ImportProgram::run(args, out, err);
    return {status, out.str(), err.str()};
}

// Reads in binary mode, so comparisons are byte for byte, line endings included. A file that
// cannot be opened gives an empty string and no error, so a missing output shows up as a mismatch
// against any expected text that is not empty.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Import, HandMadeLogConvertsToExactlyTheExpectedFiles) {
    const simtest::TempDir dir;
    const std::string outDir = dir / "walk";
    const Outcome r =
        run({HANDMADE, "--out", outDir, MUSEUM, "--waypoints", FIXTURES + "handmade-waypoints.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name :
         {"handmade.csv", "Steps2.txt", "Turns.txt", "truth.csv", "reference.csv", "sequence.txt"}) {
        EXPECT_EQ(slurp(outDir + "/" + name), slurp(FIXTURES + "handmade-expected/" + name)) << name;
    }
    // The loop above looks only at the names it knows; counting the folder's entries also catches
    // an output nobody expected.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(outDir), std::filesystem::directory_iterator()), 6);

    // nothing dropped silently: per type read, converted, skipped and why
    EXPECT_NE(r.out.find("WIFI          4          4        0"), std::string::npos) << r.out;
    // The columns are read, converted and skipped: of two GYRO records one is converted and one is
    // malformed, and 1 + 1 accounts for both.
    EXPECT_NE(r.out.find("GYRO          2          1        1  (1 malformed)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ZZZZ          1          0        1  (1 unknown record type)"), std::string::npos);
    EXPECT_NE(r.out.find("(1 Eddystone frame, no iBeacon)"), std::string::npos);
    EXPECT_NE(r.out.find("WiFi scans: 2; reference points: 2; times raised to keep the log in time order: 1"),
              std::string::npos);
    // Compared whole, not searched, so the skipped record must be the only diagnostic. The run
    // still ends with status 0; with --strict the same record ends the import with status 1.
    EXPECT_EQ(r.err, HANDMADE + ":16: GYRO record: expected Y as a decimal number, found 'oops'; skipped\n");
}

TEST(Import, TheProgramsReadersAcceptTheRecording) {
    const simtest::TempDir dir;
    ASSERT_EQ(run({HANDMADE, "--out", dir.path, MUSEUM}).status, 0);
    const RecordingFiles files = RecordingFiles::inFolder(dir.path);
    // The recording takes its name from the log, handmade.txt becoming handmade.csv, and the
    // folder lookup has to find it under that name.
    EXPECT_EQ(files.log, dir.path + "/handmade.csv");

    SensorReader log(files.log);
    std::vector<float> azimuths;
    size_t scans = 0, aps = 0, markers = 0;
    while (log.hasNext()) {
        const SensorEntry se = log.getNext();
        // Entries are told apart by type index: 8 is handed to the WiFi reader, 99 is counted as a
        // marker, and the orientation reader supplies its own index.
        if (se.idx == 8) {
            ++scans;
            aps += WiFiSensorReader::readWifi(se).entries.size();
        } else if (se.idx == OrientationSensorReader::SENSOR_TYPE) {
            azimuths.push_back(OrientationSensorReader::read(se).values[0]);
        } else if (se.idx == 99) {
            ++markers;
        }
    }
    EXPECT_EQ(scans, 2u);
    // Four access points in two scans agree with the summary's four WIFI records and two scans, so
    // grouping records into scans loses none.
    EXPECT_EQ(aps, 4u);
    EXPECT_EQ(markers, 2u);
    // the app's yaw turns counter-clockwise, a compass azimuth clockwise
    EXPECT_EQ(azimuths, (std::vector<float>{330.0f, 45.0f}));

    SensorReaderTurn turns(files.turns);
    size_t samples = 0;
    while (turns.hasNext()) {
        turns.getNext();
        ++samples;
    }
    EXPECT_EQ(samples, 10u);
    // This log yields no steps, yet the steps file must still open and read as empty.
    SensorReaderStep steps(files.steps);
    EXPECT_FALSE(steps.hasNext());
}

// A phone log without accelerometer readings gives no heading: the route
// check then compares no turns, where it used to read past the headings.
TEST(Import, AGyroscopeWithoutAccelerometerImportsWithoutTurns) {
    const simtest::TempDir dir;
    std::ofstream log(dir.path + "/gyro-only.txt");
    for (int i = 0; i < 100; ++i) {
        log << "GYRO;" << 0.02 * i << ";" << 0.02 * i << ";0;0;0.5;3\n";
        if (i == 25) log << "POSI;0.5;1;49.46115;11.11115;0;100\n";
        if (i == 75) log << "POSI;1.5;2;49.46125;11.11115;0;100\n";
    }
    log.close();
    const Outcome r = run({dir.path + "/gyro-only.txt", "--out", dir.path + "/out", MUSEUM});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("turns between the route's legs: 0,"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(dir.path + "/out/Turns.txt"), "");
}

// A disk that fills while the recording is written leaves its files as they were.
TEST(Import, AWriteThatFailsLeavesTheRecordingAsItWas) {
    const simtest::TempDir dir;
    const std::string out = dir.path + "/out";
    std::filesystem::create_directories(out);
    std::ofstream(out + "/handmade.csv") << "old\n";
    Outcome r;
    {
        const FileSizeLimit full(64);
        r = run({HANDMADE, "--out", out, "--force", MUSEUM});
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write '" + out + "/handmade.csv': writing the temporary file"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(out + "/handmade.csv"), "old\n");
    for (const auto& e : std::filesystem::directory_iterator(out))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

// The published number of reference points of the walk, its WiFi scans
// grouped, and steps from the first 30 s, where the walker goes to the start.
TEST(Import, RealLogExcerptGivesItsReferencePoints) {
    const simtest::TempDir dir;
    const Outcome r = run({FIXTURES + "ipin2023/IPIN2023_T3_TrainingTrial01_repetition03-excerpt.txt",
                           "--out", dir.path, MUSEUM});
    ASSERT_EQ(r.status, 0) << r.err;
    // No diagnostics at all: no record of the excerpt is reported as skipped.
    EXPECT_EQ(r.err, "");
    const std::string reference = slurp(dir / "reference.csv");
    // 15 line ends are the header line plus 14 reference points, the last line being ended too.
    EXPECT_EQ(std::count(reference.begin(), reference.end(), '\n'), 15) << reference;
    // The leading line end ties 14 to the start of a row, so a 14 inside a time or a coordinate
    // cannot match.
    EXPECT_NE(reference.find("\n14,"), std::string::npos);
    EXPECT_NE(r.out.find("reference points: 14;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("POSI         14         14        0"), std::string::npos) << r.out;

    SensorReader log(dir / "IPIN2023_T3_TrainingTrial01_repetition03-excerpt.csv");
    size_t markers = 0, scans = 0;
    while (log.hasNext()) {
        const SensorEntry se = log.getNext();
        // The comparison adds 1 or 0, so one pass counts both markers and scans.
        markers += se.idx == 99;
        scans += se.idx == 8;
    }
    EXPECT_EQ(markers, 14u);
    EXPECT_GT(scans, 10u);
    SensorReaderStep steps(dir / "Steps2.txt");
    size_t n = 0;
    while (steps.hasNext()) {
        steps.getNext();
        ++n;
    }
    EXPECT_GT(n, 10u);
}

// Logs that the replay would refuse, or that would make a recording it
// refuses: each ends the import with its line, before anything is written.
// Before, a reversed log was imported with every time raised to the first,
// into a truth.csv of equal times, and a log without POSI into a recording
// without markers.
TEST(Import, LogsWhoseRecordingTheReplayRefusesAreRefusedWithTheirLineAndNothingWritten) {
    const simtest::TempDir dir;
    const std::string acce = ";100.0;0.1;5.0;8.0;3\n";
    const auto posi = [](const char* t, const int counter) {
        return std::string("POSI;") + t + ";" + std::to_string(counter) +
               ";49.461316433032;11.110964442580;0;100\n";
    };
    struct Bad {
        const char* what;
        std::string log;
        // where and what the message says
        std::string place;
        std::string says;
    };
    const std::vector<Bad> cases = {
        {"reversed times",
         "ACCE;3.0" + acce + "ACCE;2.5" + acce + "ACCE;2.0" + acce + "ACCE;1.5" + acce + posi("1.0", 1),
         ":4:",
         "the time 1500 ms (AppTimestamp x 1000) is 1500 ms earlier than 3000 ms of line 1; expected the "
         "records in time order"},
        {"no reference point", "ACCE;0.1" + acce + "ACCE;0.2" + acce, ": ",
         "no reference point (POSI line); expected the walk's ground truth"},
        {"a first record of time 0", "ACCE;0.0" + acce + "ACCE;4000.0" + acce + posi("4000.5", 1), ":2:",
         "the timestamp must not lie more than 3600000 ms after 0 ms, the timestamp of the record before it "
         "(line 1)"},
        {"a last record far in the future", "ACCE;1.0" + acce + posi("1.5", 1) + "ACCE;99999.0" + acce,
         ":3:", "the timestamp must not lie more than 3600000 ms after 1500 ms"},
        {"a scan far in the future",
         "ACCE;1.0" + acce + posi("1.2", 1) + "\nWIFI;9000.0;9000.0;SSID;20:23:00:00:00:01;2437;-60\n" +
             "ACCE;9000.1" + acce,
         ":4:", "the timestamp must not lie more than 3600000 ms after 1200 ms"},
        {"two reference points at one time", "ACCE;1.0" + acce + posi("1.5", 1) + posi("1.5", 2), ":3:",
         "POSI record: reference point 2: time 1500 ms does not follow 1500 ms of line 2; expected "
         "increasing times"},
        {"two reference points raised to one time", "ACCE;2.0" + acce + posi("1.9", 1) + posi("1.8", 2),
         ":3:", "POSI record: reference point 2: time 2000 ms does not follow 2000 ms of line 2"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Bad& c = cases[i];
        const std::string log = dir / ("bad" + std::to_string(i) + ".txt");
        std::ofstream(log) << c.log;
        const std::string out = dir / ("out" + std::to_string(i));
        const Outcome r = run({log, "--out", out, MUSEUM});
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(log + c.place + (c.place == ": " ? "" : " ") + c.says), std::string::npos)
            << c.what << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
    // a time up to a second back is raised, as the app reads one sensor after the other
    const std::string jitter = dir / "jitter.txt";
    std::ofstream(jitter) << "ACCE;3.0" + acce + "ACCE;2.0" + acce + posi("3.5", 1);
    const Outcome r = run({jitter, "--out", dir / "jitter", MUSEUM});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("times raised to keep the log in time order: 1"), std::string::npos) << r.out;
}

const std::string IPIN_SITE = std::string(ORVEL_SOURCE_DIR) + "/measurements/ipin2023/site.toml";

// The README's import of a real walk of the museum: into the shipped site it
// gives the points and truth that tools/make_ipin2023.py imported with its
// options, and the walk replays into the site with a sound error; the same
// truth moved off the building is told as off the grid. Before, the site had
// no georeference, and the README's --georef put the truth 6 m and more
// outside the building (73 m median, exit 0, nothing said).
TEST(Import, ARealWalkImportedIntoTheShippedSiteReplaysThereAndAShiftedTruthIsTold) {
    requireProgram();
    const simtest::TempDir dir;
    const std::string walk = dir / "walk";
    const Outcome r = run({FIXTURES + "ipin2023/IPIN2023_T3_TrainingTrial01_repetition03-points1to5.txt",
                           "--out", walk, "--site", IPIN_SITE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(walk + "/sequence.txt"), "1,2,3,4,5\n");
    const std::vector<std::string> shipped =
        lines(slurp(std::string(ORVEL_SOURCE_DIR) + "/measurements/ipin2023/trial01r03/truth.csv"));
    ASSERT_GT(shipped.size(), 6u);
    EXPECT_EQ(lines(slurp(walk + "/truth.csv")),
              std::vector<std::string>(shipped.begin(), shipped.begin() + 6));

    const std::string json = dir / "run.json";
    const ProgramRun replay = runProgram({"--headless", "--site", IPIN_SITE, "--data", walk, "--sequence",
                                          "1,2,3,4,5", "--truth", "recording", "--summary-json", json});
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.err.find("warning"), std::string::npos) << replay.err;
    const nlohmann::json summary = nlohmann::json::parse(slurp(json));
    ASSERT_TRUE(summary["error_m"]["median"].is_number()) << summary.dump();
    EXPECT_GT(summary["scored"].get<int>(), 40);
    EXPECT_LT(summary["error_m"]["median"].get<double>(), 15.0);

    // 30 m south of the building's footprint
    std::string shifted = "time_ms,x_cm,y_cm,z_cm\n";
    for (size_t i = 1; i < 6; ++i) {
        std::vector<std::string> f;
        std::stringstream row(shipped[i]);
        for (std::string v; std::getline(row, v, ',');) f.push_back(v);
        ASSERT_EQ(f.size(), 4u);
        shifted += f[0] + "," + f[1] + "," + std::to_string(std::stod(f[2]) - 5000) + "," + f[3] + "\n";
    }
    std::ofstream(dir / "shifted.csv") << shifted;
    const ProgramRun off =
        runProgram({"--headless", "--site", IPIN_SITE, "--data", walk, "--sequence", "1,2,3,4,5", "--truth",
                    dir / "shifted.csv", "--set", "filter.particles=500"});
    ASSERT_EQ(off.status, 0) << off.err;
    const std::string time = shipped[1].substr(0, shipped[1].find(','));
    EXPECT_NE(off.err.find("warning: the truth of recording in " + walk + " lies off the walkable grid: at " +
                           time + " ms it is at ("),
              std::string::npos)
        << off.err;
    EXPECT_NE(off.err.find(" m from the nearest node (more than 2 m)"), std::string::npos) << off.err;
}

// One command line that must fail. The message is only a part of the expected error text, and the
// first field is a label printed when a check fails.
struct Refusal {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string message;
};

const std::string SITE = FIXTURES + "site/site.toml";

// The site places the points (its georeference, 10 m off the museum frame
// above), gives their heights by storey and matches each to the waypoint of
// its storey in the drawing: point 1 has waypoint 9 of the storey below
// right under it, and takes 7 of its own.
TEST(Import, WithASiteThePointsAreOnItsPlanItsStoreysAndItsWaypoints) {
    const simtest::TempDir dir;
    const Outcome r = run({HANDMADE, "--out", dir.path, "--site", SITE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir / "truth.csv"), "time_ms,x_cm,y_cm,z_cm\n"
                                        "1600,396.3,1186.3,0.0\n"
                                        "2200,397.5,700.3,-460.0\n");
    EXPECT_EQ(slurp(dir / "sequence.txt"), "7,8\n");
    EXPECT_EQ(slurp(dir / "reference.csv"), "marker,time_ms,latitude,longitude,floor,x_cm,y_cm\n"
                                            "1,1600,49.461316433032,11.110964442580,0,396.3,1186.3\n"
                                            "2,2200,49.461275602490,11.110988346746,-1,397.5,700.3\n");
    EXPECT_NE(r.out.find("plan frame: origin 49.46120406, 11.11097126, +x towards 69.264 degrees from north, "
                         "+y towards 339.264 (the site " +
                         SITE + ")"),
              std::string::npos)
        << r.out;
    // the recording itself is the one made without a site
    EXPECT_EQ(slurp(dir / "handmade.csv"), slurp(FIXTURES + "handmade-expected/handmade.csv"));
    // the storey below has no stairs: the grid keeps only the storey of the start, above point 2
    EXPECT_NE(
        r.err.find("warning: the truth of " + HANDMADE +
                   " lies off the walkable grid: at 2200 ms it is at (398, 700, -460) cm, 4.6 m from the "
                   "nearest node (more than 2 m); no estimate comes nearer than the grid, so every "
                   "error against it includes that distance (is it the walk of this site, in the "
                   "site's frame?)\n"),
        std::string::npos)
        << r.err;
}

// Variants of the fixture site in a scratch folder, its drawing by absolute path.
std::string siteVariant(const simtest::TempDir& dir, const std::string& name, const std::string& from,
                        const std::string& to) {
    std::string text = slurp(SITE);
    // The copy lies in another folder, where the relative name would no longer lead to the
    // drawing. The 10 is the length of the name with its two quotes.
    text.replace(text.find("\"plan.svg\""), 10, "\"" + FIXTURES + "site/plan.svg\"");
    // Runs after the drawing's path was made absolute, so a caller who swaps the drawing has to
    // search for the absolute path. Text that is not found makes replace throw, so a changed
    // fixture cannot leave a variant silently unaltered.
    if (!from.empty()) text.replace(text.find(from), from.size(), to);
    const std::string path = dir / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path) << text;
    return path;
}

TEST(Import, WithASiteWhatItLacksIsNamedAndTheOptionsItGivesAreRefused) {
    const simtest::TempDir dir;
    // The replaced heading only marks where to cut: the block below drops everything from it to
    // the end of the file, the georeference table with all its keys included.
    const std::string noGeo = siteVariant(dir, "nogeo.toml", "[georeference]", "[nothing]\n[sequences]");
    {
        std::string text = slurp(noGeo);
        text = text.substr(0, text.find("[nothing]"));
        std::ofstream(noGeo) << text;
    }
    // Floor -1 loses its storey, and the second reference point is on that floor.
    const std::string oneFloor =
        siteVariant(dir, "onefloor.toml", "floor_ids = { \"0\" = \"0\", \"-1\" = \"-1\" }",
                    "floor_ids = { \"0\" = \"0\" }");
    // waypoint 8 moved 2 m away from point 2
    const std::string svg = dir / "far.svg";
    {
        std::string text = slurp(FIXTURES + "site/plan.svg");
        const std::string at = "x=\"40\" y=\"130\"";
        // 20 drawing units are 200 cm here, so waypoint 8 goes from x = 400 to 600 cm. Point 2 at
        // x = 397.5 is then about 202 cm away, too far to match.
        text.replace(text.find(at), at.size(), "x=\"60\" y=\"130\"");
        std::ofstream(svg) << text;
    }
    const std::string far = siteVariant(dir, "far.toml", FIXTURES + "site/plan.svg", svg);
    std::ofstream(dir / "broken.svg") << "<svg";
    const std::string broken =
        siteVariant(dir, "broken.toml", FIXTURES + "site/plan.svg", dir / "broken.svg");
    // Each case has an output folder of its own, because an earlier import in the folder would
    // itself be a reason to refuse.
    const Refusal cases[] = {
        {"--georef beside",
         {HANDMADE, "--out", dir / "a", "--site", SITE, MUSEUM},
         2,
         "expected no --georef"},
        {"--waypoints beside",
         {HANDMADE, "--out", dir / "b", "--site", SITE, "--waypoints", FIXTURES + "handmade-waypoints.csv"},
         2,
         "expected no --georef, --waypoints or --storey-height with it"},
        {"--storey-height beside",
         {HANDMADE, "--out", dir / "c", "--site", SITE, "--storey-height", "400"},
         2,
         "--site gives the georeference"},
        {"no georeference",
         {HANDMADE, "--out", dir / "d", "--site", noGeo},
         1,
         "nogeo.toml: no [georeference]"},
        {"a floor id without storey",
         {HANDMADE, "--out", dir / "e", "--site", oneFloor},
         1,
         "handmade.txt:20: reference point 2 at (398, 700) cm on floor -1: the site " + oneFloor +
             " has no storey for floor id -1; expected one of its georeference.floor_ids (0 = '0')"},
        {"a point far from its storey's waypoints",
         {HANDMADE, "--out", dir / "f", "--site", far},
         1,
         "handmade.txt:20: reference point 2 at (398, 700) cm on floor -1 is 202 cm from the nearest "
         "waypoint of its storey '-1', 8 at (600, 700) cm (layer 'ground_truth_0' of the drawing '" +
             svg + "'"},
        {"a broken drawing", {HANDMADE, "--out", dir / "h", "--site", broken}, 1, "broken.svg"},
        {"a bad site",
         {HANDMADE, "--out", dir / "g", "--site", HANDMADE},
         1,
         "handmade.txt:1:1: TOML syntax error"},
    };
    for (const Refusal& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    // These three fail on the content of the site, and none may leave a truth file behind.
    for (const char* folder : {"d", "e", "f"})
        EXPECT_FALSE(std::filesystem::exists(dir / folder + "/truth.csv"));
}

TEST(Import, RefusalsNameThePlaceAndTheExpectation) {
    const simtest::TempDir dir;
    const std::string done = dir / "done";
    ASSERT_EQ(run({HANDMADE, "--out", done, MUSEUM}).status, 0);
    const std::string before = slurp(done + "/truth.csv");
    {
        std::ofstream(dir / "far.csv") << "id,x_cm,y_cm,storey\n7,-600,2190,0\n8,-800,1700,-1\n";
        std::ofstream(dir / "badposi.txt") << "ACCE;0.1;1.0;0;0;9.8;3\nPOSI;0.5;1;49.46;x;0;100\n";
        // the second point's time is raised to the first one's by the ACCE record between them
        std::ofstream(dir / "sametime.txt") << "POSI;0.5;1;49.46;11.11;0;100\nACCE;0.5;1.0;0;0;9.8;3\n"
                                               "POSI;0.4;2;49.47;11.11;0;100\n";
        // addresses of 17 characters that are not six hex pairs: the address reader would take
        // them as some other access point or beacon, and a control character would spoil the log
        std::ofstream(dir / "badbssid.txt")
            << "ACCE;0.1;1.0;0;0;9.8;3\nWIFI;0.2;1.1;ssid;20:23:0\x01:00:00:01;2437;-60\n"
               "POSI;0.5;1;49.46;11.11;0;100\n";
        std::ofstream(dir / "badmac.txt")
            << "ACCE;0.1;1.0;0;0;9.8;3\nBLE4;0.2;iBeacon;BE:AC:20:23:0g:01;-90;0;1;1;x\n"
               "POSI;0.5;1;49.46;11.11;0;100\n";
        // one gyroscope reading of 5000 rad/s among ordinary ones, 20 ms apart
        std::ofstream spin(dir / "spin.txt");
        for (int i = 0; i < 50; ++i) {
            const double t_s = 0.1 + 0.02 * i;
            spin << "ACCE;" << t_s << ";" << t_s << ";0;0;9.8;3\nGYRO;" << t_s << ";" << t_s << ";0;0;"
                 << (i == 25 ? 5000 : 0.1) << ";3\n";
        }
        spin << "POSI;1.2;1;49.46;11.11;0;100\n";
    }
    const Refusal cases[] = {
        {"an earlier import", {HANDMADE, "--out", done, MUSEUM}, 1, "/done/handmade.csv' exists"},
        {"the log's own folder", {HANDMADE, "--out", FIXTURES, MUSEUM}, 1, "is the folder of the log"},
        {"strict",
         {HANDMADE, "--out", dir / "s", "--strict"},
         1,
         "handmade.txt:16: GYRO record: expected Y as a decimal number, found 'oops'"},
        {"a malformed reference point",
         {dir / "badposi.txt", "--out", dir / "p"},
         1,
         "badposi.txt:2: POSI record: expected the longitude (degrees) as a decimal number, found 'x'"},
        {"a reference point at the previous one's time",
         {dir / "sametime.txt", "--out", dir / "t"},
         1,
         "sametime.txt:3: POSI record: reference point 2: time 500 ms does not follow 500 ms of line 1; "
         "expected increasing times"},
        {"a BSSID that is not six hex pairs",
         {dir / "badbssid.txt", "--out", dir / "b", "--strict"},
         1,
         "badbssid.txt:2: WIFI record: expected a BSSID 'aa:bb:cc:dd:ee:ff' of hex digits, found "
         "'20:23:0\\x01:00:00:01'"},
        {"a beacon MAC that is not six hex pairs",
         {dir / "badmac.txt", "--out", dir / "m", "--strict"},
         1,
         "badmac.txt:2: BLE4 record: expected a MAC 'aa:bb:cc:dd:ee:ff' of hex digits, found "
         "'BE:AC:20:23:0g:01'"},
        {"a turn sample of more than a circle, which the replay refuses",
         {dir / "spin.txt", "--out", dir / "g"},
         1,
         "spin.txt: the gyroscope readings turn by 5730.6 degrees in the turn sample at 600 ms of the log; "
         "expected less than a whole turn per sample"},
        {"an unmatched reference point",
         {HANDMADE, "--out", dir / "w", MUSEUM, "--waypoints", dir / "far.csv"},
         1,
         "handmade.txt:20: reference point 2 at (-602, 1700) cm on floor -1 is 198 cm from the nearest "
         "waypoint "
         "of its floor, 8 at (-800, 1700) cm"},
        {"no log", {HANDMADE + ".missing", "--out", dir / "m"}, 1, "cannot open the log"},
        {"no --out", {HANDMADE}, 2, "missing --out"},
        {"a bad --georef",
         {HANDMADE, "--out", dir / "g", "--georef", "49.4,11.1"},
         2,
         "expected LAT,LON,ROT_DEG"},
        {"an unknown option", {HANDMADE, "--out", dir / "u", "--fast"}, 2, "unknown option '--fast'"},
    };
    for (const Refusal& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_EQ(slurp(done + "/truth.csv"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "w/sequence.txt"));
    EXPECT_FALSE(std::filesystem::exists(FIXTURES + "handmade.csv"));

    EXPECT_EQ(run({HANDMADE, "--out", done, "--force"}).status, 0);
    EXPECT_NE(slurp(done + "/truth.csv"), before);
}

} // namespace
