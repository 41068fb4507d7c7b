/*
 * Byte-wise string helpers that keep no state between calls. The control-character functions apply
 * the same test, so text for which findControl returns npos comes out of escapeControls unchanged.
 */
#include "Orvel/string/String.h"

#include <algorithm>
#include <cstdio>

namespace Orvel {

bool String::startsWith(const std::string& str, const std::string& other) {
    return str.length() >= other.length() && str.compare(0, other.length(), other) == 0;
}

size_t String::split(const std::string& str, std::vector<std::string>& strs, const char ch) {
    strs.clear();
    size_t begin = 0;
    while (true) {
        const size_t pos = str.find(ch, begin);
        if (pos == std::string::npos) break;
        strs.push_back(str.substr(begin, pos - begin));
        begin = pos + 1;
    }
    // The rest after the last separator is pushed even when empty; begin may then equal the
    // length, which substr accepts.
    strs.push_back(str.substr(begin));
    return strs.size();
}

size_t String::editDistance(const std::string_view a, const std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // One row stands in for the whole table: row[j] still holds the previous i, row[j - 1]
            // the current one, and diagonal the overwritten previous row[j - 1]. For "ab" against
            // "b" the row goes 0 1, 1 1, 2 1, giving 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string String::escapeControls(const std::string_view text) {
    std::string res;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass as below 0x20; the
        // cast keeps UTF-8 text intact.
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

size_t String::findControl(const std::string_view str) {
    for (size_t i = 0; i < str.size(); ++i) {
        const auto u = static_cast<unsigned char>(str[i]);
        if (u < 0x20 || u == 0x7F) return i;
    }
    return std::string_view::npos;
}

} // namespace Orvel
