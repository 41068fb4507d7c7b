// The walk simulator turns the orientation sensor's azimuth by the site's
// compass direction of the plan's +x axis, which the filter reads too: the
// annex's walk, simulated for the building standing at several azimuths and
// replayed with the tracking method, is found at each of them. A simulator
// that keeps one azimuth of its own loses the walker at all others (metres
// of median error, a third of the updates on the wrong storey).
//
// Needs the program built beside the test (target orvel-eval).

#include "tests/app/eval/ProgramRun.h"
#include "tools/sim/SimulateWalkProgram.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string ANNEX_DIR = SOURCE_DIR + "/measurements/annex";

// The annex's site file with the building turned to `azimuth`, its drawing
// and survey those of the annex, its walk's recording in `dir`/tour.
std::string annexAt(const TempDir& dir, const std::string& azimuth) {
    std::string text = readFile(ANNEX_DIR + "/site.toml");
    const std::string turned = std::regex_replace(text, std::regex("\nazimuth_deg = [0-9.]+\n"),
                                                  "\nazimuth_deg = " + azimuth + "\n");
    EXPECT_NE(turned, text) << "the annex's site file has no line 'azimuth_deg = ...'";
    text = std::regex_replace(turned, std::regex("\n(drawing|survey) = \""), "\n$1 = \"" + ANNEX_DIR + "/");
    return dir.write("site.toml", text);
}

TEST(SimulatedCompass, TheTrackingMethodFindsTheWalkerWhereverTheBuildingFaces) {
    ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    for (const std::string azimuth : {"0", "40", "113", "270"}) {
        SCOPED_TRACE("azimuth_deg = " + azimuth);
        const TempDir dir;
        const std::string site = annexAt(dir, azimuth);
        std::ostringstream out, err;
        ASSERT_EQ(sim::SimulateWalkProgram::run({"--quiet", "--site", site, "--path", "tour", "--seed", "7",
                                                 "--out", dir.getPath() + "/tour"},
                                                out, err),
                  0)
            << err.str();

        const std::string json = dir.getPath() + "/summary.json";
        const ProgramRun r =
            runProgram({"--headless", "--site", site, "--method", SOURCE_DIR + "/methods/tracking.toml",
                        "--set", "filter.seed=1", "--set", "filter.particles=3000", "--summary-json", json});
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json summary = nlohmann::json::parse(readFile(json));
        EXPECT_EQ(summary.at("method").at("name").get<std::string>(), "tracking");
        const double median_m = summary.at("error_m").at("median").get<double>();
        const double storey = summary.at("right_storey_share").get<double>();
        EXPECT_GT(summary.at("scored").get<int>(), 150);
        EXPECT_LT(median_m, 3.0) << r.out;
        EXPECT_GT(storey, 0.85) << r.out;
    }
}

} // namespace
