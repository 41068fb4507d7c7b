/*
 * tooDeep() walks the text once as a small state machine: inKey tells whether it stands in a key
 * or a value, keyBase and keyParts add up to the depth of the current key, and open remembers the
 * depth to return to when a bracket closes. It does not recurse, so its own stack use does not
 * grow with the nesting it measures. The other functions turn toml++ nodes, strings and places
 * into text for messages.
 */
#include "Orvel/fs/TomlText.h"

#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

namespace Orvel::TomlText {

std::string place(const std::string& path, const toml::source_region& r) {
    const auto line = r.begin.line == 0 ? 1u : r.begin.line;
    const auto column = r.begin.column == 0 ? 1u : r.begin.column;
    return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (c == '\n') {
            q += "\\n";
        } else if (c == '\t') {
            q += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char u[8];
            std::snprintf(u, sizeof(u), "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            q += u;
        } else {
            q += c;
        }
    }
    return q + "\"";
}

std::string describe(const toml::node& v) {
    std::string what;
    switch (v.type()) {
    case toml::node_type::table:
        return "a table";
    case toml::node_type::array:
        return "an array";
    case toml::node_type::string:
        return "the text " + quoted(v.as_string()->get());
    case toml::node_type::integer:
        what = "the whole number ";
        break;
    case toml::node_type::floating_point:
        what = "the number ";
        break;
    case toml::node_type::boolean:
        what = "the flag ";
        break;
    default:
        what = "the date or time ";
        break;
    }
    std::ostringstream s;
    v.visit([&](auto&& value) { s << value; });
    return what + s.str();
}

std::optional<TextPlace> tooDeep(const std::string_view text, const size_t bound) {
    size_t i = 0, line = 1, lineStart = 0;
    const auto here = [&] { return TextPlace{line, i - lineStart + 1}; };
    // Past the end this gives NUL, so looking ahead for further quotes or brackets needs no length
    // test of its own.
    const auto at = [&](const size_t k) { return k < text.size() ? text[k] : '\0'; };
    const auto skipString = [&] {
        const char quote = text[i];
        // An empty string "" has no third quote, so it counts as single-line and its second quote
        // closes it.
        const bool multiLine = at(i + 1) == quote && at(i + 2) == quote;
        i += multiLine ? 3 : 1;
        while (i < text.size()) {
            const char c = text[i];
            // Only double-quoted strings know escapes; between single quotes a backslash is plain
            // text.
            if (c == '\\' && quote == '"') {
                i += 2;
                continue;
            }
            if (c == '\n') {
                // An unclosed single-line string stops here, with the newline left for the main
                // loop to count.
                if (!multiLine) return;
                ++line;
                lineStart = i + 1;
            }
            if (c == quote && (!multiLine || (at(i + 1) == quote && at(i + 2) == quote))) {
                i += multiLine ? 3 : 1;
                // A multi-line string may end in up to two more quotes of its own.
                while (multiLine && at(i) == quote) ++i;
                return;
            }
            ++i;
        }
    };

    // The depth of each open array ('[') and inline table ('{').
    std::vector<std::pair<char, size_t>> open;
    size_t tableDepth = 0;
    bool inKey = true;
    size_t keyBase = 0, keyParts = 0;
    size_t valueDepth = 0;
    const auto startKey = [&](const size_t base) {
        inKey = true;
        keyBase = base;
        keyParts = 0;
    };

    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = ++i;
            // Inside an open array or inline table a newline does not end the value, so the key
            // state stays as it is.
            if (open.empty()) startKey(tableDepth);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            if (inKey && keyParts == 0) keyParts = 1;
            skipString();
            continue;
        }
        if (c == ']' || c == '}') {
            if (!open.empty()) open.pop_back();
            // Returns to the depth of the enclosing bracket so that siblings count alike: in a =
            // [[1], [2]] the key is level 1, the outer array 2 and both inner arrays 3.
            valueDepth = open.empty() ? keyBase + keyParts : open.back().second;
            inKey = false;
            ++i;
            continue;
        }
        if (inKey && open.empty() && keyParts == 0 && c == '[') {
            // A table header: [a.b.c] or [[a.b.c]].
            const TextPlace start = here();
            i += at(i + 1) == '[' ? 2 : 1;
            size_t parts = 1;
            while (i < text.size() && text[i] != ']' && text[i] != '\n') {
                if (text[i] == '"' || text[i] == '\'') {
                    skipString();
                    continue;
                }
                // Dots inside quoted parts were skipped above, so [a."b.c"] has 2 parts.
                if (text[i] == '.' && ++parts > bound) return here();
                ++i;
            }
            while (at(i) == ']') ++i;
            if (parts > bound) return start;
            tableDepth = parts;
            startKey(tableDepth);
            continue;
        }
        if (inKey) {
            if (c == '=') {
                inKey = false;
                // Under [a.b] the key c.d gives 2 + 2 = 4, and an array as its value is level 5.
                valueDepth = keyBase + keyParts;
            } else if (c == '.') {
                if (keyBase + ++keyParts > bound) return here();
            } else if (keyParts == 0) {
                keyParts = 1;
                if (keyBase + keyParts > bound) return here();
            }
            ++i;
            continue;
        }
        if (c == '[') {
            open.emplace_back(c, ++valueDepth);
            if (valueDepth > bound) return here();
        } else if (c == '{') {
            // The key that holds an inline table counts already; its keys count on.
            open.emplace_back(c, valueDepth);
            startKey(valueDepth);
        } else if (c == ',' && !open.empty() && open.back().first == '{') {
            // The next key starts from the table's own depth, not from that of the value before
            // it; in an array a comma changes nothing.
            startKey(open.back().second);
        }
        ++i;
    }
    return std::nullopt;
}

} // namespace Orvel::TomlText
