#pragma once

// Small string operations: prefix tests, splitting at a separator character,
// finding control characters and writing them as escapes.

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Orvel {

class String {
public:
    String() = delete;

    static bool startsWith(const std::string& str, const std::string& other) {
        return str.length() >= other.length() && str.compare(0, other.length(), other) == 0;
    }

    // Keeps empty pieces, so "a;;b;" gives four pieces and "" gives one.
    static size_t split(const std::string& str, std::vector<std::string>& strs, const char ch) {
        strs.clear();
        size_t begin = 0;
        while (true) {
            const size_t pos = str.find(ch, begin);
            if (pos == std::string::npos) break;
            strs.push_back(str.substr(begin, pos - begin));
            begin = pos + 1;
        }
        strs.push_back(str.substr(begin));
        return strs.size();
    }

    // Levenshtein distance: insertions, deletions and substitutions of single bytes.
    static size_t editDistance(const std::string_view a, const std::string_view b) {
        std::vector<size_t> row(b.size() + 1);
        for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
        for (size_t i = 1; i <= a.size(); ++i) {
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= b.size(); ++j) {
                const size_t above = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        return row[b.size()];
    }

    // ASCII control characters (and DEL) of `text` as escapes ("\n", "\x1b"),
    // so that the text stays on one line and a terminal shows it as it is.
    static std::string escapeControls(const std::string_view text) {
        std::string res;
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\n') {
                res += "\\n";
            } else if (c == '\r') {
                res += "\\r";
            } else if (c == '\t') {
                res += "\\t";
            } else if (u < 0x20 || u == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", u);
                res += buf;
            } else {
                res += c;
            }
        }
        return res;
    }

    // The position of the first control character (below 0x20, or DEL) in `str`, npos when none.
    static size_t findControl(const std::string_view str) {
        for (size_t i = 0; i < str.size(); ++i) {
            const auto u = static_cast<unsigned char>(str[i]);
            if (u < 0x20 || u == 0x7F) return i;
        }
        return std::string_view::npos;
    }
};

} // namespace Orvel
