// --start: a plan position, a storey by its site name, and the optional
// heading and log time, each refused with what is wrong with it.

#include "app/cli/Options.h"
#include "app/site/Site.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The storey names are chosen to differ from their indices: "-2" is index 0, "-1" is 1 and "0" is
// 2. Confusing the two gives a wrong result or a refusal.
Site museum() {
    Site s;
    s.name = "museum";
    s.storeys.resize(3);
    s.storeys[0].name = "-2";
    s.storeys[1].name = "-1";
    s.storeys[2].name = "0";
    return s;
}

// Returns the refusal's message, or "" if the text was accepted. Exceptions of other types pass
// through and fail the test.
std::string refusal(const std::string& text) {
    try {
        Options::parseStart(text, museum());
    } catch (const UsageError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(StartOption, ReadsThePositionTheStoreyByNameAndTheOptionalHeadingAndTime) {
    // The storey "0" is stored as index 2, and the missing heading and time stay empty.
    EXPECT_EQ(Options::parseStart("5999.2,-308.5,0", museum()), (GivenStart{5999.2f, -308.5f, 2, {}, {}}));
    EXPECT_EQ(Options::parseStart("1,2,-2,90", museum()), (GivenStart{1, 2, 0, 90.0, {}}));
    EXPECT_EQ(Options::parseStart("1,2,-1@61424", museum()), (GivenStart{1, 2, 1, {}, 61424}));
    // A time of 0 counts as given and differs from a missing one.
    EXPECT_EQ(Options::parseStart("1,2,0,-45.5@0", museum()), (GivenStart{1, 2, 2, -45.5, 0}));

    const char* args[] = {"orvel-eval", "--start", "3,4,-1,180@7"};
    Options o = Options::parse(3, args);
    EXPECT_FALSE(o.start) << "the storey name waits for the site";
    o.forSite(museum());
    EXPECT_EQ(o.start, (GivenStart{3, 4, 1, 180.0, 7}));
}

TEST(StartOption, RefusesAMalformedStartSayingWhatIsWrong) {
    EXPECT_NE(refusal("1,2").find("expected X_CM,Y_CM,STOREY[,HEADING_DEG][@TIME_MS]"), std::string::npos);
    EXPECT_NE(refusal("1,2,0,90,5").find("expected X_CM"), std::string::npos);
    EXPECT_NE(refusal("x,2,0").find("the x (cm) 'x' is no number"), std::string::npos);
    EXPECT_NE(refusal("1,2,0,east").find("the heading (degrees) 'east' is no number"), std::string::npos);
    EXPECT_NE(refusal("1,2,0@soon").find("the time after '@'"), std::string::npos);
    // 1 would be a valid index, but no storey bears that name, so it is refused.
    EXPECT_NE(refusal("1,2,1").find("the site 'museum' has no storey '1'; its storeys are -2, -1, 0"),
              std::string::npos);
    EXPECT_EQ(refusal("1,2,0"), "");
}
