// A method with the absolute barometer on a site without a pressure
// reference is refused before the replay, naming the site, its file, the key
// and how to learn the reference.

#include "tests/app/eval/ProgramRun.h"

#include <gtest/gtest.h>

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

} // namespace
