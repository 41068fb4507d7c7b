// The scans that bound the nesting of TOML and JSON texts: every kind of
// level counts, levels add up, and what only looks like a level (in a
// string or a comment) does not; the bound itself is allowed.

#include "Orvel/fs/JsonText.h"
#include "Orvel/fs/TomlText.h"
#include "tests/support/Repeated.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct TomlCase {
    const char* name;
    std::string text;
    // the line and column of the first level past the bound of 4; 0: none
    size_t line, column;
};

const TomlCase TOML_CASES[] = {
    {"header and key at the bound", "[a.b.c]\nx = 1\n[a.b.c.d]\n", 0, 0},
    {"header past it", "[a.b.c.d.e]\n", 1, 9},
    {"array of tables past it", "[[a.b.c.d.e]]\n", 1, 10},
    {"header and key add up", "[a.b]\nc.d = 1\nc.d.e = 2\n", 3, 4},
    {"a new header starts again", "[a.b.c]\nd = 1\n[e]\nf.g.h = 1\n", 0, 0},
    {"dotted key past it", "a.b.c.d.e = 1\n", 1, 8},
    {"quoted parts count", "\"a\".'b'.\"c\".\"d\".e = 1\n", 1, 16},
    {"arrays past it", "a = [[[[1]]]]\n", 1, 8},
    {"arrays at it", "a = [[[1], [2]], [3]]\n", 0, 0},
    {"inline tables at it", "a = {b = {c = {d = 1}}}\n", 0, 0},
    {"inline tables past it", "a = {b = {c = {d = {e = 1}}}}\n", 1, 21},
    {"inline table keys add up", "a = {b.c.d.e = 1}\n", 1, 11},
    {"a multi-line array", "a = [\n  [\n    [\n      [1]\n    ]\n  ]\n]\n", 4, 7},
    {"brackets and dots in strings", "a = \"[[[[[{{{{{.....\"\nb = '[[[[[['\n", 0, 0},
    {"brackets in multi-line strings", "a = \"\"\"\n[[[[[\n\"\"\"\nb = '''\n]]]{{{{{\n'''\nc = 1\n", 0, 0},
    {"an escaped quote in a string", "a = \"\\\"[[[[[\"\n", 0, 0},
    {"brackets in comments", "# [a.b.c.d.e.f]\na = 1 # [[[[[[\n", 0, 0},
    {"values with dots", "a = 1.5e3\nb = 1979-05-27T07:32:00.999\n", 0, 0},
};

TEST(TomlNesting, TheFirstLevelPastTheBoundIsFoundAndNothingElse) {
    for (const TomlCase& c : TOML_CASES) {
        SCOPED_TRACE(c.name);
        const std::optional<Orvel::TomlText::TextPlace> deep = Orvel::TomlText::tooDeep(c.text, 4);
        ASSERT_EQ(deep.has_value(), c.line != 0);
        if (deep) {
            EXPECT_EQ(deep->line, c.line);
            EXPECT_EQ(deep->column, c.column);
        }
    }
}

TEST(TomlNesting, TheParseRefusesWithThePlaceOrParsesWhatLiesWithin) {
    const std::string within = "[" + repeated("a.", 62) + "a]\nx = 1\n";
    EXPECT_EQ(Orvel::TomlText::parse<std::runtime_error>(within, "f.toml").size(), 1u);
    try {
        Orvel::TomlText::parse<std::runtime_error>("x = 1\n" + repeated("a.", 64) + "a = 1\n", "f.toml");
        FAIL() << "a key 65 levels deep was parsed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "f.toml:2:128: nested deeper than 64 levels (parts of keys, arrays); expected at most 64");
    }
}

struct JsonCase {
    const char* name;
    std::string text;
    // the offset of the first level past the bound of 3; npos: none
    size_t offset;
};

const JsonCase JSON_CASES[] = {
    {"at the bound", "{\"a\": [[1], {\"b\": 2}]}", std::string::npos},
    {"past it", "[[[[1]]]]", 3},
    {"levels closed before", "[[[1]], [[2]], [[[3]]]]", 17},
    {"brackets in strings", "[\"[[[[\", \"\\\"[[[[\", {\"{{{{\": 1}]", std::string::npos},
};

TEST(JsonNesting, TheFirstLevelPastTheBoundIsFoundAndNothingElse) {
    for (const JsonCase& c : JSON_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Orvel::JsonText::tooDeep(c.text, 3).value_or(std::string::npos), c.offset);
    }
}

} // namespace
