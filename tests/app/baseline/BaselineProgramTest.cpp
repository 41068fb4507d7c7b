// The shipped baselines through the whole program on a real walk of the
// museum (trial01r01, scored against its reference points), and what the
// program refuses them.

#include "tests/app/eval/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string IPIN_SITE = SOURCE_DIR + "/measurements/ipin2023/site.toml";

// The walk's first reference point (its reference.csv), where the walker stands 61.4 s into the log.
const std::string FIRST_WAYPOINT = "5999.2,5308.8,0@61424";

double figure(const ProgramRun& r, const std::string& label) {
    const size_t at = r.out.find(label);
    EXPECT_NE(at, std::string::npos) << label << "\n" << r.out;
    return at == std::string::npos ? -1.0 : std::stod(r.out.substr(at + label.size()));
}

ProgramRun onTheWalk(const std::string& method, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--headless", "--site",     IPIN_SITE,
                                     "--dataset",  "trial01r01", "--truth",
                                     "recording",  "--method",   SOURCE_DIR + "/methods/" + method};
    args.insert(args.end(), more.begin(), more.end());
    return runProgram(args);
}

} // namespace

TEST(BaselineProgram, EachShippedBaselineFollowsTheRealWalkOnItsStoreys) {
    struct Case {
        std::string method;
        std::vector<std::string> more;
        double score_m;
    };
    for (const Case& c :
         {Case{"baseline-knn.toml", {}, 45.0}, Case{"baseline-pdr.toml", {"--start", FIRST_WAYPOINT}, 30.0},
          Case{"baseline-pdr-knn.toml", {"--start", FIRST_WAYPOINT}, 20.0}}) {
        const ProgramRun r = onTheWalk(c.method, c.more);
        ASSERT_EQ(r.status, 0) << c.method << ": " << r.err;
        EXPECT_NE(r.out.find("cnt(300)"), std::string::npos) << c.method << ": every update scored";
        EXPECT_LT(figure(r, "competition score:"), c.score_m) << c.method;
        EXPECT_GT(figure(r, "right storey:"), 90.0) << c.method;
    }
}

TEST(BaselineProgram, PdrWithoutAStartAndKnnWithoutFingerprintsAreRefusedSayingWhatToGive) {
    const ProgramRun noStart = onTheWalk("baseline-pdr.toml");
    EXPECT_EQ(noStart.status, 1);
    EXPECT_NE(noStart.err.find("baseline.kind = \"pdr\" needs the walk's start: give it with --start "
                               "X_CM,Y_CM,STOREY"),
              std::string::npos)
        << noStart.err;

    const ProgramRun noFingerprints = runProgram({"--headless", "--set", "baseline.kind=knn"});
    EXPECT_EQ(noFingerprints.status, 1);
    EXPECT_NE(noFingerprints.err.find("baseline.kind = \"knn\" needs the site's fingerprints, but the site "
                                      "'bergwerk'"),
              std::string::npos)
        << noFingerprints.err;

    const ProgramRun badStorey = onTheWalk("baseline-pdr.toml", {"--start", "5999.2,5308.8,3"});
    EXPECT_EQ(badStorey.status, 2);
    EXPECT_NE(badStorey.err.find("has no storey '3'; its storeys are -2, -1, 0"), std::string::npos)
        << badStorey.err;
}

// The particle filter given the walk's start at its first reference point: the
// cloud is put there when scoring begins and keeps the walker's storey. The
// other phone's walk of the route, which the shipped survey and fingerprints
// were not learnt from.
TEST(BaselineProgram, TheFilterGivenTheTimedStartTracksTheOtherPhonesWalk) {
    const ProgramRun filter =
        runProgram({"--headless", "--site", IPIN_SITE, "--dataset", "trial01r03", "--truth", "recording",
                    "--method", SOURCE_DIR + "/methods/phone.toml", "--start", "5999.2,5308.8,0@61381"});
    ASSERT_EQ(filter.status, 0) << filter.err;
    EXPECT_LT(figure(filter, "competition score:"), 6.0);
    EXPECT_GT(figure(filter, "right storey:"), 95.0);
}
