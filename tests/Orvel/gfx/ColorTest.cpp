/*
 * Checks that the two-digit hex pairs after a leading character become red, green and blue, and
 * that refused text throws and leaves the colour as it was.
 */
#include "Orvel/gfx/Color.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Orvel::Color;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb read(const std::string& hex) {
    Color c;
    c.setFromHex(hex);
    return {c.r, c.g, c.b};
}

} // namespace

TEST(Color, ReadsBothCasesAndNeverExaminesTheFirstCharacter) {
    struct Case {
        std::string hex;
        Rgb rgb;
    };
    // In "#0a1B2c" the pair 1B is 1 * 16 + 11 = 27. Whatever follows the seventh character is
    // ignored.
    const std::vector<Case> cases = {
        {"#FF8000", {255, 128, 0}}, {"#ff8000", {255, 128, 0}}, {"xff8000", {255, 128, 0}},
        {"#000000", {0, 0, 0}},     {"#0a1B2c", {10, 27, 44}},  {"#12345678", {0x12, 0x34, 0x56}},
    };
    for (const Case& c : cases) {
        const Rgb got = read(c.hex);
        EXPECT_EQ(got.r, c.rgb.r) << c.hex;
        EXPECT_EQ(got.g, c.rgb.g) << c.hex;
        EXPECT_EQ(got.b, c.rgb.b) << c.hex;
    }
}

TEST(Color, ShortOrNonHexTextIsRejectedAndLeavesTheColour) {
    for (const std::string hex : {"", "#", "#ff800", "none", "#gg8000", "#ff 800", "#ff800z"}) {
        // Distinct start values reveal a partial write: "#ff800z" has a readable red and green
        // before the bad blue.
        Color c(1, 2, 3);
        try {
            c.setFromHex(hex);
            ADD_FAILURE() << "accepted '" << hex << "'";
        } catch (const Orvel::Exception& e) {
            EXPECT_EQ(e.msg, "colour '" + hex + "' is not of the form #RRGGBB");
        }
        EXPECT_EQ(c.r, 1);
        EXPECT_EQ(c.g, 2);
        EXPECT_EQ(c.b, 3);
    }
}
