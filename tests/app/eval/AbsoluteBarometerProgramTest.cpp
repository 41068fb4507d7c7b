// A method with the absolute barometer on a site without a pressure
// reference is refused before the replay, naming the site, its file, the key
// and how to learn the reference; on the museum's site with one it replays a
// walk, and its scores change the estimates.

#include "tests/app/eval/ProgramRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

TEST(AbsoluteBarometerProgram, ASiteWithoutAPressureReferenceIsRefusedWithHowToMakeOne) {
    const ProgramRun r = runProgram({"--headless", "--method", SOURCE_DIR + "/methods/tracking.toml", "--set",
                                     "barometer.absolute=true"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("barometer.absolute = true needs the site's pressure reference, but the site '"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("names no pressure reference (key pressure); learn it from walks with truth with "
                         "orvel-calibrate DIR... --site "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--pressure FILE and name FILE in the site's key pressure"), std::string::npos)
        << r.err;
}

const std::string IPIN_DIR = SOURCE_DIR + "/measurements/ipin2023";

// The museum's site in `dir` with its paths absolute and a pressure
// reference of the storeys the walks stand on.
std::string siteWithPressure(const TempDir& dir) {
    std::ifstream in(IPIN_DIR + "/site.toml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string site =
        std::regex_replace(text.str(), std::regex(R"(\n(drawing|survey|fingerprints|folder) = ")"),
                           "\n$1 = \"" + IPIN_DIR + "/");
    dir.write("pressure.csv", "storey,hpa,samples,walks,first_ms,last_ms\n"
                              "-2,976.900,1000,2,0,1000\n"
                              "0,976.400,1000,2,0,1000\n");
    return dir.write("site.toml", "pressure = \"pressure.csv\"\n" + site);
}

double figure(const ProgramRun& r, const std::string& label) {
    const size_t at = r.out.find(label);
    EXPECT_NE(at, std::string::npos) << label << "\n" << r.out;
    return at == std::string::npos ? -1.0 : std::stod(r.out.substr(at + label.size()));
}

TEST(AbsoluteBarometerProgram, OnASiteWithAReferenceTheWalkIsReplayedAndItsEstimatesChange) {
    const TempDir dir;
    const std::string site = siteWithPressure(dir);
    const std::vector<std::string> args = {"--headless",
                                           "--site",
                                           site,
                                           "--dataset",
                                           "trial01r03",
                                           "--truth",
                                           "recording",
                                           "--method",
                                           SOURCE_DIR + "/methods/fingerprints.toml",
                                           "--set",
                                           "filter.particles=2000"};
    const ProgramRun off = runProgram(args);
    ASSERT_EQ(off.status, 0) << off.err;
    std::vector<std::string> withAbsolute = args;
    withAbsolute.insert(withAbsolute.end(), {"--set", "barometer.absolute=true"});
    const ProgramRun on = runProgram(withAbsolute);
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_GT(figure(on, "right storey:"), 95.0);
    EXPECT_NE(figure(on, "error median:"), figure(off, "error median:")) << on.out;
}

} // namespace
