#include "app/view/Vis.h"

#include <gtest/gtest.h>

#include <string>

// The origin of the elapsed time is fixed by the first call in the process,
// so this is the only test of its program.
TEST(VisTimestamp, ElapsedSecondsSinceTheFirstCallOfAnyView) {
    const uint64_t start_ms = 1454775984079;
    Vis first("");
    Vis second("");
    first.gp.flush();
    second.gp.flush();

    first.setTimestamp(start_ms);
    EXPECT_EQ(first.gp.buffer.str(), "set label 1 \"0\" at screen 0.02,0.98\n");
    first.gp.flush();
    first.setTimestamp(start_ms + 1500);
    EXPECT_EQ(first.gp.buffer.str(), "set label 1 \"1.5\" at screen 0.02,0.98\n");

    second.setTimestamp(start_ms + 250);
    EXPECT_EQ(second.gp.buffer.str(), "set label 1 \"0.25\" at screen 0.02,0.98\n");
}
