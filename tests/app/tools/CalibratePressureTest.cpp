// orvel-calibrate --pressure on walks whose pressure per storey is known:
// the reference is the pressure where the walker stood, not where the stairs
// took him, a storey only passed on the stairs gets none, a few wild readings
// do not move it, and it needs storey heights.

#include "tests/app/tools/SimTestSupport.h"
#include "tools/calibrate/CalibrateProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double GROUND_hPa = 1000.0;
// 0.12 hPa per metre
constexpr double PER_cm = 0.0012;

// The walker's height at `t_s` of a walk of 100 s that climbs from storey 0
// to storey 2 (700 cm) between 40 s and 60 s, or stays on storey 0.
double height(const double t_s, const bool climbs) {
    if (!climbs || t_s <= 40) return 0;
    return t_s >= 60 ? 700 : 35.0 * (t_s - 40);
}

// A walk with a WiFi scan every second, the barometer at 5 Hz with 0.02 hPa
// of noise and, with `spikes`, every 50th reading 30 hPa off.
void writeWalk(const std::string& dir, const bool climbs, const bool spikes, const unsigned seed) {
    std::filesystem::create_directories(dir);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.02);
    const uint64_t start_ms = 1454775984079;
    std::ofstream truth(dir + "/truth.csv");
    truth << "time_ms,x_cm,y_cm,z_cm\n";
    for (int k = 0; k <= 200; ++k)
        truth << start_ms + 500 * k << "," << 10 * k << ",500," << height(0.5 * k, climbs) << "\n";
    std::ofstream log(dir + "/" + std::to_string(start_ms) + ".csv");
    for (int k = 0; k < 500; ++k) {
        const double t_s = 0.2 * k;
        double hPa = GROUND_hPa - PER_cm * height(t_s, climbs) + noise(rng);
        if (spikes && k % 50 == 25) hPa += 30;
        log << start_ms + 200 * k << ";5;" << std::to_string(hPa) << "\n";
        if (k % 5 == 0) log << start_ms + 200 * k << ";8;00:04:96:00:00:01;2437;-60;\n";
    }
}

struct Row {
    std::string storey;
    double hPa;
    int samples, walks;
};

std::vector<Row> readRows(const std::string& file, std::string& header) {
    std::ifstream in(file);
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header.empty()) {
            header = line;
            continue;
        }
        std::istringstream fields(line);
        Row r;
        std::string v;
        std::getline(fields, r.storey, ',');
        std::getline(fields, v, ',');
        r.hPa = std::stod(v);
        std::getline(fields, v, ',');
        r.samples = std::stoi(v);
        std::getline(fields, v, ',');
        r.walks = std::stoi(v);
        rows.push_back(r);
    }
    return rows;
}

TEST(CalibratePressure, EachStoreyGetsThePressureWhereTheWalkersStood) {
    const simtest::TempDir dir;
    writeWalk(dir / "climbs", true, true, 5);
    writeWalk(dir / "stays", false, false, 6);
    std::ostringstream out, err;
    const int status =
        calibrate::CalibrateProgram::run({dir / "climbs", dir / "stays", "--out", dir / "survey.csv",
                                          "--heights", "a=0,b=350,c=700", "--pressure", dir / "pressure.csv"},
                                         out, err);
    ASSERT_EQ(status, 0) << err.str();
    std::string header;
    const std::vector<Row> rows = readRows(dir / "pressure.csv", header);
    EXPECT_EQ(header, "storey,hpa,samples,walks,first_ms,last_ms");
    // storey b is only passed on the stairs
    ASSERT_EQ(rows.size(), 2u) << out.str();
    EXPECT_EQ(rows[0].storey, "a");
    EXPECT_NEAR(rows[0].hPa, GROUND_hPa, 0.01);
    EXPECT_EQ(rows[0].walks, 2);
    EXPECT_EQ(rows[1].storey, "c");
    EXPECT_NEAR(rows[1].hPa, GROUND_hPa - PER_cm * 700, 0.01);
    EXPECT_EQ(rows[1].walks, 1);
    // the climbing walk stands on a for 37 s after the 3 s of settling and
    // on c for 39 s (one second after the climb), at 5 Hz; the other on a for 97 s
    EXPECT_NEAR(rows[0].samples, 5 * (37 + 97), 10);
    EXPECT_NEAR(rows[1].samples, 5 * 39, 10);
    EXPECT_NE(out.str().find("b: no reading (left out)"), std::string::npos) << out.str();
}

TEST(CalibratePressure, NeedsStoreyHeightsAndAFileOfItsOwn) {
    const simtest::TempDir dir;
    writeWalk(dir / "stays", false, false, 6);
    std::ostringstream out, err;
    EXPECT_EQ(calibrate::CalibrateProgram::run(
                  {dir / "stays", "--out", dir / "survey.csv", "--pressure", dir / "pressure.csv"}, out, err),
              2);
    EXPECT_NE(err.str().find("--pressure"), std::string::npos) << err.str();
    std::ostringstream out2, err2;
    EXPECT_EQ(calibrate::CalibrateProgram::run({dir / "stays", "--out", dir / "survey.csv", "--heights",
                                                "0,350", "--pressure", dir / "survey.csv"},
                                               out2, err2),
              1);
    EXPECT_NE(err2.str().find("--pressure"), std::string::npos) << err2.str();
}

} // namespace
