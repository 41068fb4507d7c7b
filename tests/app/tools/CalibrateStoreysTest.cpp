// orvel-calibrate on three storeys of which the walks visit only the lowest
// and the highest: access points heard through the ceilings alone fit about
// as well on the storey between, and --unvisited-cost-cut keeps them on the
// visited ones, while an access point on the storey between, which both
// walks hear alike, stays there as long as the cut leaves room for it.

#include "app/site/SurveyFile.h"
#include "tests/app/tools/SimTestSupport.h"
#include "tools/calibrate/CalibrateProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double STOREY_cm = 350;

struct Ap {
    std::string mac;
    double x_cm, y_cm, z_cm, tx_dBm;
    // the walk's storey that hears it; -1: both
    int heardOn = -1;
};

// On the storey between, heard alike from below and above.
const Ap MIDDLE = {"00:04:96:00:01:00", 1500, 1000, STOREY_cm, -40};

// Far beyond the walked floor, each heard from one walk only: the readings
// tell the distance on the plan but hardly the storey.
std::vector<Ap> farAps() {
    std::vector<Ap> res;
    for (int i = 0; i < 8; ++i) {
        const int storey = i % 2 == 0 ? 0 : 2;
        res.push_back({"00:04:96:00:02:0" + std::to_string(i), -1500.0 - 300 * i, 400.0 + 200 * i,
                       storey * STOREY_cm, -52, storey});
    }
    return res;
}

double rssi(const Ap& a, const double x, const double y, const double z) {
    const double d_m = std::max(1.0, std::hypot(a.x_cm - x, a.y_cm - y, a.z_cm - z) / 100.0);
    const double storeys = std::abs(std::round(a.z_cm / STOREY_cm) - std::round(z / STOREY_cm));
    return a.tx_dBm - 25.0 * std::log10(d_m) - 8.0 * storeys;
}

// A walk of 120 s along a zigzag over 30 m × 20 m on `storey`, a scan
// every second with 3 dB of noise, the truth every 500 ms.
void writeWalk(const std::string& dir, const int storey, const std::vector<Ap>& aps, const unsigned seed) {
    std::filesystem::create_directories(dir);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    const double z = storey * STOREY_cm;
    const auto at = [](const double t_s, double& x, double& y) {
        x = 25.0 * std::fmod(t_s, 120.0);
        y = 1000.0 + 900.0 * std::sin(t_s / 7.0);
    };
    const uint64_t start_ms = 1454775984079;
    std::ofstream truth(dir + "/truth.csv");
    truth << "time_ms,x_cm,y_cm,z_cm\n";
    for (int k = 0; k <= 240; ++k) {
        double x, y;
        at(0.5 * k, x, y);
        truth << start_ms + 500 * k << "," << x << "," << y << "," << z << "\n";
    }
    std::ofstream log(dir + "/" + std::to_string(start_ms) + ".csv");
    for (int t = 1; t < 120; ++t) {
        double x, y;
        at(t, x, y);
        std::string payload;
        for (const Ap& a : aps)
            if (a.heardOn < 0 || a.heardOn == storey)
                payload +=
                    a.mac + ";2437;" + std::to_string(std::lround(rssi(a, x, y, z) + noise(rng))) + ";";
        log << start_ms + 1000 * t << ";8;" << payload << "\n";
    }
}

struct Learnt {
    std::string out;
    // storey height of each access point, by address
    std::map<std::string, int> z_cm;
};

Learnt learn(const std::vector<Ap>& aps, const std::vector<std::string>& extra) {
    const simtest::TempDir dir;
    writeWalk(dir / "ground", 0, aps, 21);
    writeWalk(dir / "top", 2, aps, 22);
    std::vector<std::string> args = {dir / "ground",     dir / "top", "--out",
                                     dir / "survey.csv", "--heights", "0,350,700"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    const int status = calibrate::CalibrateProgram::run(args, out, err);
    EXPECT_EQ(status, 0) << err.str();
    Learnt res{out.str(), {}};
    if (status != 0) return res;
    for (const SurveyRecord& r : SurveyFile::read(dir / "survey.csv", {})) res.z_cm[r.address] = r.z_cm;
    return res;
}

int onStorey(const Learnt& l, const int storey) {
    int n = 0;
    for (const auto& [address, z] : l.z_cm) n += z == storey * STOREY_cm;
    return n;
}

TEST(CalibrateStoreys, AccessPointsHeardThroughCeilingsStayOnTheVisitedStoreys) {
    const std::vector<Ap> aps = farAps();
    const Learnt free = learn(aps, {});
    ASSERT_EQ(free.z_cm.size(), aps.size()) << free.out;
    // what the cut is for: unconstrained, the storey between takes some of them
    EXPECT_GT(onStorey(free, 1), 0) << free.out;

    const Learnt kept = learn(aps, {"--unvisited-cost-cut", "0.2"});
    ASSERT_EQ(kept.z_cm.size(), aps.size()) << kept.out;
    EXPECT_EQ(onStorey(kept, 1), 0) << kept.out;
    EXPECT_NE(kept.out.find("at 350 cm: 0 scans of the walks (not visited), 0 access points ("),
              std::string::npos)
        << kept.out;
    EXPECT_NE(kept.out.find("not visited: at 350 cm\n"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("at 0 cm: 119 scans of the walks, "), std::string::npos) << kept.out;
}

TEST(CalibrateStoreys, AnAccessPointTheDataPutsBetweenTheWalksStaysThere) {
    std::vector<Ap> aps = farAps();
    aps.push_back(MIDDLE);
    const Learnt kept = learn(aps, {"--unvisited-cost-cut", "0.2"});
    ASSERT_EQ(kept.z_cm.count(MIDDLE.mac), 1u) << kept.out;
    EXPECT_EQ(kept.z_cm.at(MIDDLE.mac), STOREY_cm) << kept.out;
    EXPECT_EQ(onStorey(kept, 1), 1) << kept.out;

    // a cut of 1 leaves the storey between without any
    const Learnt only = learn(aps, {"--unvisited-cost-cut", "1"});
    ASSERT_EQ(only.z_cm.count(MIDDLE.mac), 1u) << only.out;
    EXPECT_NE(only.z_cm.at(MIDDLE.mac), STOREY_cm) << only.out;
}

TEST(CalibrateStoreys, TheCutNeedsStoreyHeightsAndAShare) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"a", "--out", "s.csv", "--unvisited-cost-cut", "0.5"},
          std::vector<std::string>{"a", "--out", "s.csv", "--heights", "0,350", "--unvisited-cost-cut",
                                   "1.5"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(calibrate::CalibrateProgram::run(args, out, err), 2) << args.back();
        EXPECT_NE(err.str().find("--unvisited-cost-cut"), std::string::npos) << err.str();
    }
}

} // namespace
