/*
 * Both functions walk the raw text byte by byte without parsing it: one turns an offset into a
 * line and column, the other counts open brackets outside strings.
 */
#include "Orvel/fs/JsonText.h"

namespace Orvel::JsonText {

std::string place(const std::string& path, const std::string_view text, const size_t offset) {
    size_t line = 1, lineStart = 0;
    for (size_t k = 0; k < offset && k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++line;
            lineStart = k + 1;
        }
    }
    return path + ":" + std::to_string(line) + ":" + std::to_string(offset - lineStart + 1);
}

std::optional<size_t> tooDeep(const std::string_view text, const size_t bound) {
    size_t depth = 0;
    bool inString = false;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++k;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > bound) return k;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace Orvel::JsonText
