#pragma once

// Parsing of the JSON files the programs read back (run.json, summary.json)
// with a bound on their nesting: nlohmann builds and frees values
// recursively, so a file nested 100 000 levels deep exhausts the stack. A
// scan of the text refuses one nested deeper than MAX_NESTING levels before
// the parser sees it.

#include "Orvel/fs/BoundedRead.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvel::JsonText {

inline constexpr size_t MAX_NESTING = 64;

// "FILE:LINE:COLUMN" of the byte `offset` of `text`, counted from 1.
std::string place(const std::string& path, std::string_view text, size_t offset);

// The offset of the first '[' or '{' of `text` that opens a level deeper
// than `bound`, if any; what is not JSON is left to the parser to refuse.
std::optional<size_t> tooDeep(std::string_view text, size_t bound = MAX_NESTING);

// The JSON document of the file `path` (its part: `what`), read within the
// bounds of BoundedRead; a syntax error or a nesting deeper than MAX_NESTING
// is an `Error` naming the place and what was expected.
template <typename Error>
nlohmann::ordered_json read(const std::string& path, const std::string& what) {
    const std::string text = readWholeFile<Error>(path, what, "a JSON file");
    if (const std::optional<size_t> deep = tooDeep(text)) {
        throw Error(place(path, text, *deep) + ": nested deeper than " + std::to_string(MAX_NESTING) +
                    " levels of objects and arrays; expected a " + what + " of at most " +
                    std::to_string(MAX_NESTING));
    }
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw Error(place(path, text, e.byte == 0 ? 0 : e.byte - 1) + ": expected JSON: " + e.what());
    } catch (const nlohmann::json::exception& e) {
        // out_of_range: a number beyond a double
        throw Error(path + ": expected JSON of numbers a double holds: " + e.what());
    }
}

} // namespace Orvel::JsonText
