// orvel-calibrate on a synthetic radio world with known parameters: access
// points and a beacon are recovered within stated tolerances from two walks,
// an access point heard too rarely is left out and listed, the survey reads
// back; and every faulty command line or input ends with its message and
// status, no input ever overwritten.

#include "tools/calibrate/CalibrateProgram.h"
#include "app/site/FingerprintFile.h"
#include "app/site/SiteFile.h"
#include "app/site/SurveyFile.h"
#include "tests/app/tools/SimTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// The tests write simulated walks into a temporary folder, run the calibration in process and
// compare its status, its two output streams and the files it wrote with the constants the walks
// were made from. The same path loss function produces the readings and later the expected values,
// so the sender constants are both input and answer. Most tests start from a fresh World, which
// has to exist on disk before run is called, and noise comes from fixed seeds so that a given
// standard library repeats the same data.
struct Result {
    int status;
    std::string out, err;
};

// The arguments start after the program name. Both streams are captured separately, so a test can
// tell a report on out from a message on err.
Result run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = calibrate::CalibrateProgram::run(args, out, err);
    return {status, out.str(), err.str()};
}

// tx_dBm is the level at 1 m, where the logarithm in meanRssi is zero. The exponent sets how fast
// the level falls: 10 times its value in dB for every tenfold distance.
struct Sender {
    std::string mac;
    double x_cm, y_cm, z_cm, tx_dBm, exponent;
};

// The defined models' path loss with 8 dB per storey, 350 cm per storey.
double meanRssi(const Sender& s, const double x, const double y, const double z) {
    // Distances under 1 m count as 1 m, which avoids the logarithm of zero and keeps the level
    // from rising above tx_dBm. For the first access point heard from (1200, 0, 0) the distance is
    // 8.25 m, so the mean is -40 - 22 * 0.916, about -60.2 dBm.
    const double d_m = std::max(
        1.0, std::sqrt(std::pow(s.x_cm - x, 2) + std::pow(s.y_cm - y, 2) + std::pow(s.z_cm - z, 2)) / 100.0);
    // The cast cuts each height down to a storey number: 0 and 200 give 0, 380 gives 1. The beacon
    // at 200 cm is therefore on the ground storey and loses 8 dB on the upper walk.
    const int storeys = std::abs(static_cast<int>(s.z_cm / 350) - static_cast<int>(z / 350));
    return s.tx_dBm - 10 * s.exponent * std::log10(d_m) - 8.0 * storeys;
}

// Three access points on two storeys, one heard only near one corner (in 3
// scans), and a beacon near another corner.
const std::vector<Sender> APS = {
    {"00:04:96:00:00:01", 1000, 800, 0, -40, 2.2},
    {"00:04:96:00:00:02", 2500, 1500, 380, -48, 3.0},
    {"00:04:96:00:00:03", 500, 1800, 380, -44, 2.6},
};
// Only the address of this sender reaches the logs. Its readings are a fixed -60 dBm, written by
// the corner condition in writeWalk.
const Sender RARE = {"00:04:96:00:00:04", 3000, 0, 0, -45, 2.5};
const Sender BEACON = {"6F:5F:39:0C:51:E4", 300, 200, 200, -75, 1.8};

// A walk round a 30 m × 20 m loop at 1.2 m/s on the storey at z_cm: a WiFi
// scan every second, a beacon sighting every second between them, RSSI with
// 3 dB of noise rounded as a phone does, and the truth every 500 ms.
void writeWalk(const std::string& dir, const double z_cm, const unsigned seed) {
    std::filesystem::create_directories(dir);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    // The first corner is repeated at the end to close the loop. The four sides add up to 10000
    // cm.
    const double corners[5][2] = {{0, 0}, {3000, 0}, {3000, 2000}, {0, 2000}, {0, 0}};
    // Turns a walked distance into a position by using up one side after the other. For 3600 cm
    // the first side takes 3000, and the remaining 600 lie on the second side, at (3000, 600).
    auto at = [&](double walked_cm, double& x, double& y) {
        for (int i = 0; i < 4; ++i) {
            const double len =
                std::hypot(corners[i + 1][0] - corners[i][0], corners[i + 1][1] - corners[i][1]);
            // The last side accepts whatever distance is left, so the lambda sets x and y on every
            // call.
            if (walked_cm <= len || i == 3) {
                // The cap holds the walker at the final corner once the loop is complete. This
                // happens at the end of the truth, where 168 * 60 = 10080 cm exceeds the 10000 cm
                // of the loop.
                const double f = std::min(1.0, walked_cm / len);
                x = corners[i][0] + f * (corners[i + 1][0] - corners[i][0]);
                y = corners[i][1] + f * (corners[i + 1][1] - corners[i][1]);
                return;
            }
            walked_cm -= len;
        }
    };
    const uint64_t start_ms = 1454775984079;
    const int duration_s = 84;
    std::ofstream truth(dir + "/truth.csv");
    truth << "time_ms,x_cm,y_cm,z_cm\n";
    // Both ends are included, giving 169 rows from 0 to 84 s. Each step of 500 ms covers 60 cm,
    // the same speed as the 120 cm per second used for the scans.
    for (int t = 0; t <= duration_s * 2; ++t) {
        double x, y;
        at(60.0 * t, x, y);
        truth << start_ms + 500 * t << "," << x << "," << y << "," << z_cm << "\n";
    }
    std::ofstream log(dir + "/" + std::to_string(start_ms) + ".csv");
    // Leaving out 0 and 84 s gives 83 scans per walk, each strictly inside the truth's time span.
    // The counts expected by the tests rest on this.
    for (int t = 1; t < duration_s; ++t) {
        double x, y;
        at(120.0 * t, x, y);
        std::string payload;
        for (const Sender& s : APS)
            payload +=
                s.mac + ";2437;" + std::to_string(std::lround(meanRssi(s, x, y, z_cm) + noise(rng))) + ";";
        // Holds for exactly three scans of the ground walk: t = 23, 24 and 25, at x = 2760, 2880
        // and 3000. At t = 26 the walker is already at y = 120. Changing the speed or the limits
        // changes the count the first test expects.
        if (z_cm == 0 && x > 2700 && y < 100) payload += RARE.mac + ";2437;-60;";
        log << start_ms + 1000 * t << ";8;" << payload << "\n";
        // The sighting is logged half a second after the scan, so the position moves on by 60 cm
        // to match the truth at that time.
        at(120.0 * t + 60.0, x, y);
        log << start_ms + 1000 * t + 500 << ";9;" << BEACON.mac << ";"
            << std::lround(meanRssi(BEACON, x, y, z_cm) + noise(rng)) << "\n";
    }
}

// Two walks over the same loop at different heights. They share start time and log name, so only
// their folders keep them apart, and different seeds give them different noise.
struct World {
    simtest::TempDir dir;
    World() {
        writeWalk(dir / "ground", 0, 11);
        writeWalk(dir / "upstairs", 380, 12);
        // as the import leaves it beside its truth.csv: a CSV file that is no sensor log
        std::ofstream(dir / "upstairs/reference.csv")
            << "marker,time_ms,latitude,longitude,floor,x_cm,y_cm\n";
        // The position is the beacon's real one, but -81 dBm and 1.5 differ on purpose from the
        // simulated -75 dBm and 1.8. Values merely copied from this file would miss the tolerances
        // of the first test.
        std::ofstream(dir / "beacons.csv")
            << "kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent\n"
            << "beacon," << BEACON.mac << ",hall,300,200,200,,-81,1.5\n";
    }
};

TEST(CalibrateProgram, RecoversTheSyntheticWorldAndLeavesOutWhatIsHeardTooRarely) {
    const World w;
    const Result r = run({w.dir / "ground", w.dir / "upstairs", "--out", w.dir / "survey.csv", "--heights",
                          "0,380", "--beacons", w.dir / "beacons.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("wifi " + RARE.mac + ": 3 readings in 3 scans"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("left out: heard in 3 scans, fewer than the 20 required (--min-scans)"),
              std::string::npos);

    const std::vector<SurveyRecord> rows = SurveyFile::read(w.dir / "survey.csv", {});
    // Rows are looked up by address because their order is not part of the test. The size is
    // checked on rows and not on the map, where a duplicate address would disappear.
    std::map<std::string, SurveyRecord> byAddress;
    for (const SurveyRecord& row : rows) byAddress[row.address] = row;
    // Three access points and the beacon; the rarely heard sender must be absent.
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(byAddress.count(RARE.mac), 0u);
    for (const Sender& s : APS) {
        SCOPED_TRACE(s.mac);
        ASSERT_EQ(byAddress.count(s.mac), 1u);
        const SurveyRecord& row = byAddress[s.mac];
        EXPECT_EQ(row.kind, SurveyRecord::Kind::Wifi);
        EXPECT_LT(std::hypot(row.x_cm - s.x_cm, row.y_cm - s.y_cm), 150.0);
        // The heights were given without names, so the height stands in z_cm and the storey stays
        // empty.
        EXPECT_EQ(row.storey, "");
        EXPECT_EQ(row.z_cm, s.z_cm);
        EXPECT_NEAR(row.tx_dBm, s.tx_dBm, 2.0);
        EXPECT_NEAR(row.pathLossExponent, s.exponent, 0.2);
        // Every access point is in each scan, so n is 2 * 83 = 166. Only the beginning of the
        // label is compared, as the error after it depends on the noise.
        EXPECT_EQ(row.label.rfind("fit n=166 rmse=", 0), 0u) << row.label;
    }
    const SurveyRecord& b = byAddress[BEACON.mac];
    EXPECT_EQ(b.kind, SurveyRecord::Kind::Beacon);
    // The beacon keeps its surveyed position, while its level and exponent are fitted to the
    // sightings.
    EXPECT_EQ(b.x_cm, 300);
    EXPECT_EQ(b.z_cm, 200);
    EXPECT_NEAR(b.tx_dBm, BEACON.tx_dBm, 2.0);
    EXPECT_NEAR(b.pathLossExponent, BEACON.exponent, 0.2);

    // The file is read as plain text here, because the note about the omitted sender is a comment
    // line and not a record.
    std::ifstream in(w.dir / "survey.csv");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("# left out wifi " + RARE.mac + ": heard in 3 scans"), std::string::npos) << text;
}

// Every scan inside the truth's time span becomes a fingerprint at its true
// position with the scan's readings: the synthetic walks scan once a second
// from 1 s to 83 s, the truth covering 0 to 84 s.
TEST(CalibrateProgram, FingerprintsAreTheScansAtTheirTruePositions) {
    const World w;
    const Result r = run({w.dir / "ground", w.dir / "upstairs", "--out", w.dir / "survey.csv",
                          "--fingerprints", w.dir / "fingerprints.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("166 fingerprints; writing " + (w.dir / "fingerprints.csv")), std::string::npos)
        << r.out;
    const std::vector<Fingerprint> fps = FingerprintFile::read(w.dir / "fingerprints.csv");
    ASSERT_EQ(fps.size(), 166u);
    // the 10th scan of the ground walk: t = 10 s, 12 m along the first side of the loop
    const Fingerprint& tenth = fps[9];
    EXPECT_FLOAT_EQ(tenth.x_cm, 1200);
    EXPECT_FLOAT_EQ(tenth.y_cm, 0);
    EXPECT_FLOAT_EQ(tenth.z_cm, 0);
    // At 12 m the walker is outside the corner where the rare sender is heard, and beacon
    // sightings are separate log records, so just the three access points remain.
    ASSERT_EQ(tenth.readings.size(), APS.size());
    for (const Sender& s : APS) {
        // Fingerprint readings hold the address as a number, so the text form is converted before
        // comparing.
        const uint64_t mac = MACAddress(s.mac).asLong();
        const auto it = std::find_if(tenth.readings.begin(), tenth.readings.end(),
                                     [mac](const FingerprintReading& f) { return f.mac == mac; });
        ASSERT_NE(it, tenth.readings.end()) << s.mac;
        // 3 dB of noise: within 5 sigma of the model
        EXPECT_NEAR(it->rssi_dBm, meanRssi(s, 1200, 0, 0), 15.0) << s.mac;
    }
    // The ground walk fills indices 0 to 82, so 83 is the first scan from upstairs. This pins the
    // order to that of the folders on the command line.
    EXPECT_FLOAT_EQ(fps[83].z_cm, 380);
}

TEST(CalibrateProgram, AWriteThatFailsLeavesTheFileAsItWasAndIsNamed) {
    const World w;
    const std::string survey = w.dir / "survey.csv", fingerprints = w.dir / "fingerprints.csv";
    // Each temporary stream is closed at the end of its statement, so the old content is on disk
    // before the program runs.
    for (const std::string& f : {survey, fingerprints}) std::ofstream(f) << "old\n";
    // Declared outside the block so that the result outlives the file size limit, which ends with
    // it.
    Result r;
    {
        // the survey (about 500 bytes) fits, the 166 fingerprints do not
        const FileSizeLimit full(4096);
        r = run({w.dir / "ground", w.dir / "upstairs", "--out", survey, "--fingerprints", fingerprints});
    }
    EXPECT_EQ(r.status, 1);
    // The expected text stops after ".tmp." because the rest of the temporary name is not fixed by
    // the test.
    EXPECT_NE(r.err.find("cannot write the fingerprints file '" + fingerprints +
                         "': writing the temporary file '" + fingerprints + ".tmp."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    std::ifstream in(fingerprints);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\n");
    // The abandoned temporary file must be gone as well, not only the old content kept.
    for (const auto& e : std::filesystem::directory_iterator(w.dir.path))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();

    // A device is written directly, and its failure named.
    r = run({w.dir / "ground", w.dir / "upstairs", "--out", survey, "--fingerprints", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    // Writes to /dev/full fail with this error on Linux. The message goes straight from the target
    // to the cause, with no temporary file named between them.
    EXPECT_NE(r.err.find("cannot write the fingerprints file '/dev/full': No space left on device"),
              std::string::npos)
        << r.err;
}

TEST(CalibrateProgram, WithoutHeightsZIsFreeAndStoreyNamesReplaceZ) {
    const World w;
    Result r = run({w.dir / "ground", w.dir / "upstairs", "--out", w.dir / "free.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const SurveyRecord& row : SurveyFile::read(w.dir / "free.csv", {})) {
        // on the storey of the true sender, wherever its band lets z go
        for (const Sender& s : APS) {
            if (s.mac != row.address) continue;
            // Integer division gives the same storey number as in meanRssi, so a fitted height of
            // 340 or 20 both count as storey 0. The exact height is not tested, since nothing
            // fixes it in this run.
            EXPECT_EQ(row.z_cm / 350, static_cast<int>(s.z_cm / 350));
        }
    }
    r = run({w.dir / "ground", w.dir / "upstairs", "--out", w.dir / "named.csv", "--heights", "G=0,U=380"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The survey now refers to storeys by name, so reading it back needs a list that contains
    // those names.
    std::vector<SiteStorey> named(2);
    named[0].name = "G";
    named[1].name = "U";
    named[1].height_cm = 380;
    for (const SurveyRecord& row : SurveyFile::read(w.dir / "named.csv", named)) {
        // Only the first access point stands at 0 cm; the other two are at 380 cm. No beacon file
        // is passed in this run.
        EXPECT_EQ(row.storey, row.address == APS[0].mac ? "G" : "U");
    }
}

// The site's storeys give the storey term and the heights, and the survey
// names them; the site's own survey file is not needed.
TEST(CalibrateProgram, WithASiteTheSurveyIsOnItsStoreysAndNamesThem) {
    const World w;
    const std::string site = w.dir / "site.toml";
    std::ofstream(site) << "name = \"loop\"\ndrawing = \"plan.svg\"\ndrawing_scale_cm = 1\nazimuth_deg = 0\n"
                           "survey = \"survey.csv\"\n"
                           "[[storeys]]\nname = \"G\"\nheight_cm = 0\n"
                           "[[storeys]]\nname = \"U\"\nheight_cm = 380\nlowest_z_cm = 300\n"
                           "[start]\nx_cm = 100\ny_cm = 100\nstorey = \"G\"\n";
    const std::string survey = w.dir / "survey.csv";
    const Result r = run({w.dir / "ground", w.dir / "upstairs", "--site", site, "--out", survey, "--beacons",
                          w.dir / "beacons.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find("storeys of the site loop (" + site + "): G at 0 cm, U at 380 cm (from 300 cm up)\n"),
        std::string::npos)
        << r.out;
    const Site s = SiteFile::read(site, SiteFile::WalkFolders::MayBeMissing);
    const std::vector<SurveyRecord> rows = SurveyFile::read(survey, s.storeys);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    for (const SurveyRecord& row : rows) {
        SCOPED_TRACE(row.address);
        // A beacon's height comes from the beacon file, and 200 cm is kept as it is instead of
        // being moved to a storey.
        if (row.kind == SurveyRecord::Kind::Beacon) {
            EXPECT_EQ(row.storey, "");
            EXPECT_EQ(row.z_cm, 200);
            continue;
        }
        EXPECT_EQ(row.storey, row.address == APS[0].mac ? "G" : "U");
        EXPECT_EQ(row.z_cm, row.address == APS[0].mac ? 0 : 380);
    }

    // A site already supplies the storeys, so giving heights as well is a usage error with status
    // 2, unlike the faulty inputs below with status 1.
    EXPECT_EQ(run({w.dir / "ground", "--site", site, "--out", w.dir / "a.csv", "--heights", "0,380"}).status,
              2);
    // The site file counts as an input too, so naming it as the output is refused.
    const Result input = run({w.dir / "ground", "--site", site, "--out", site});
    EXPECT_EQ(input.status, 1);
    EXPECT_NE(input.err.find(site + ": is an input"), std::string::npos) << input.err;
    std::ofstream(w.dir / "bad.toml") << "name = \"loop\"\n";
    const Result bad = run({w.dir / "ground", "--site", w.dir / "bad.toml", "--out", w.dir / "b.csv"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(w.dir / "bad.toml:1:1: missing key 'drawing'"), std::string::npos) << bad.err;
}

TEST(CalibrateProgram, BadCommandLinesGiveUsageAndStatus2) {
    // The folder and files named here are not created by the test. Status 2 instead of the 1 for a
    // missing folder shows that the command line is judged before any input is opened. Among the
    // heights, 0,380,200 is not ascending and a=0,380 names only one of its storeys.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"dir"},
        {"--out", "s.csv"},
        {"dir", "--out", "s.csv", "--min-scans", "0"},
        {"dir", "--out", "s.csv", "--heights", "0,380,200"},
        {"dir", "--out", "s.csv", "--heights", "a=0,380"},
        {"dir", "--out", "s.csv", "--heights", "-900,-450,0"},
        {"dir", "--out", "s.csv", "--storey-loss", "x"},
        {"dir", "--out", "s.csv", "--storey-bounds", "-675.5,-225"},
        {"dir", "--out", "s.csv", "--site", "site.toml", "--storey-bounds", "-675,-225"},
        {"dir", "--out", "s.csv", "--nope"},
        {"dir", "--out"},
    };
    for (const std::vector<std::string>& args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.rfind("orvel-calibrate: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Try 'orvel-calibrate --help' for more information."), std::string::npos);
    }
    // negative storey heights need the storey bounds of their site
    EXPECT_EQ(
        run({"dir", "--out", "s.csv", "--heights", "-900,-450,0", "--storey-bounds", "-675,-225"}).status, 1);
}

TEST(CalibrateProgram, FaultyInputsEndWithTheFileAndStatus1AndNoInputIsOverwritten) {
    const World w;
    const std::string log = w.dir / "ground/1454775984079.csv";
    std::filesystem::create_directories(w.dir / "notruth");
    // This folder has a log but no truth file.
    std::ofstream(w.dir / "notruth/1.csv") << "1;8;00:04:96:00:00:01;2437;-50;\n";
    std::filesystem::create_directories(w.dir / "otherclock");
    // The scan is at 5000000 ms while the truth ends at 1000 ms. Both files are readable on their
    // own, but no scan can be given a position.
    std::ofstream(w.dir / "otherclock/1.csv") << "5000000;8;00:04:96:00:00:01;2437;-50;\n";
    std::ofstream(w.dir / "otherclock/truth.csv") << "time_ms,x_cm,y_cm,z_cm\n0,0,0,0\n1000,100,0,0\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{w.dir / "ground", "--out", log}, log + ": is an input"},
        {{w.dir / "ground", "--out", w.dir / "ground/truth.csv"}, "truth.csv: is an input"},
        {{w.dir / "ground", "--out", w.dir / "beacons.csv", "--beacons", w.dir / "beacons.csv"},
         "is an input"},
        {{w.dir / "ground", "--out", w.dir / "ground"}, "is an input"},
        {{w.dir / "ground", "--out", w.dir / "s.csv", "--fingerprints", log}, log + ": is an input"},
        {{w.dir / "ground", "--out", w.dir / "s.csv", "--fingerprints", w.dir / "s.csv"},
         "is also the survey"},
        {{w.dir / "missing", "--out", w.dir / "s.csv"}, "missing: not a folder"},
        {{w.dir / "notruth", "--out", w.dir / "s.csv"}, "notruth: no truth.csv"},
        {{w.dir / "otherclock", "--out", w.dir / "s.csv"},
         "covers none of the WiFi scans of " + (w.dir / "otherclock/1.csv")},
        {{w.dir / "ground", "--out", w.dir / "s.csv", "--beacons", w.dir / "missing.csv"},
         "cannot open the survey file '" + (w.dir / "missing.csv") + "'"},
    };
    // Two of the cases name this log as an output, once for the survey and once for the
    // fingerprints, so its write time shows whether either touched it.
    const auto before = std::filesystem::last_write_time(log);
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << r.out;
        // The word "error" after the program name sets these failures apart from the usage errors,
        // which are only checked for the name.
        EXPECT_EQ(r.err.rfind("orvel-calibrate: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(std::filesystem::last_write_time(log), before);
    // Several cases name s.csv as a valid output and fail for another reason, so the faults must
    // be found before the survey is written.
    EXPECT_FALSE(std::filesystem::exists(w.dir / "s.csv"));
}

} // namespace
