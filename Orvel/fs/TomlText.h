#pragma once

// Parsing of the TOML files (method, site, experiment) with a bound on their
// nesting. toml++ bounds the nesting of arrays and inline tables, but not
// that of dotted keys: a table header 50 000 keys deep exhausts the stack.
// A scan of the text before toml++ sees it therefore refuses anything nested
// deeper than MAX_NESTING levels, where a level is a part of a key (of a
// table header, a dotted key or a key in an inline table) or an array.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace Orvel::TomlText {

inline constexpr size_t MAX_NESTING = 64;

// "FILE:LINE:COLUMN" of `r`, the start of the file where toml++ knows no place.
std::string place(const std::string& path, const toml::source_region& r);

// A TOML basic string.
std::string quoted(const std::string& s);

// The type of `v` for a message, with the value itself when it is short; the
// site files describe their values the same way.
std::string describe(const toml::node& v);

struct TextPlace {
    size_t line = 1;
    size_t column = 1;
};

// The first place of `text` nested deeper than `bound`, if any. Strings and
// comments are skipped; what is not TOML is left to toml++ to refuse.
std::optional<TextPlace> tooDeep(std::string_view text, size_t bound = MAX_NESTING);

// The document in the TOML `text` of the file `path`; a syntax error or a
// nesting deeper than MAX_NESTING is an `Error` naming the place.
template <typename Error>
toml::table parse(std::string_view text, const std::string& path) {
    if (const std::optional<TextPlace> deep = tooDeep(text)) {
        throw Error(path + ":" + std::to_string(deep->line) + ":" + std::to_string(deep->column) +
                    ": nested deeper than " + std::to_string(MAX_NESTING) +
                    " levels (parts of keys, arrays); expected at most " + std::to_string(MAX_NESTING));
    }
    try {
        return toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        throw Error(place(path, e.source()) + ": TOML syntax error: " + std::string(e.description()));
    }
}

} // namespace Orvel::TomlText
