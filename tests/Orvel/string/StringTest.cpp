/*
 * Checks on short literal texts how String::split cuts at a separator and how String::startsWith
 * compares a prefix.
 */
#include "Orvel/string/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Orvel::String;

TEST(String, SplitKeepsEmptyPiecesAndDropsSeparators) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"a;;b;", {"a", "", "b", ""}},
        {"abc", {"abc"}},
        {"", {""}},
        {";", {"", ""}},
        {"fill:none;stroke:#ff0000", {"fill:none", "stroke:#ff0000"}},
    };
    for (const Case& c : cases) {
        // The old content must be replaced, not appended to: "a;;b;" has to leave exactly four
        // pieces, the same number that split returns.
        std::vector<std::string> strs = {"stale"};
        EXPECT_EQ(String::split(c.text, strs, ';'), c.pieces.size()) << c.text;
        EXPECT_EQ(strs, c.pieces) << c.text;
    }
}

TEST(String, StartsWithComparesThePrefixOnly) {
    EXPECT_TRUE(String::startsWith("translate(3,4)", "translate("));
    // A text shorter than the prefix is no match, even if it agrees as far as it goes.
    EXPECT_FALSE(String::startsWith("trans", "translate("));
    EXPECT_FALSE(String::startsWith("Translate(3,4)", "translate("));
    EXPECT_TRUE(String::startsWith("abc", ""));
    EXPECT_TRUE(String::startsWith("", ""));
    EXPECT_TRUE(String::startsWith("abc", "abc"));
}
