#pragma once

// Small string operations: prefix tests, splitting at a separator character,
// finding control characters and writing them as escapes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Orvel {

class String {
public:
    String() = delete;

    static bool startsWith(const std::string& str, const std::string& other);

    // Keeps empty pieces, so "a;;b;" gives four pieces and "" gives one.
    static size_t split(const std::string& str, std::vector<std::string>& strs, char ch);

    // Levenshtein distance: insertions, deletions and substitutions of single bytes.
    static size_t editDistance(const std::string_view a, const std::string_view b);

    // ASCII control characters (and DEL) of `text` as escapes ("\n", "\x1b"),
    // so that the text stays on one line and a terminal shows it as it is.
    static std::string escapeControls(const std::string_view text);

    // The position of the first control character (below 0x20, or DEL) in `str`, npos when none.
    static size_t findControl(const std::string_view str);
};

} // namespace Orvel
