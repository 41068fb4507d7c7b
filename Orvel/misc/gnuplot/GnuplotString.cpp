/*
 * Turns arbitrary text into gnuplot string literals, with all quoting done in literal(). title()
 * replaces control characters beforehand, so its text passes the check there, whereas fileName()
 * lets them throw. requireOneLine() is that check, and builds its message with hex() and shown().
 */
#include "Orvel/misc/gnuplot/GnuplotString.h"

#include "Orvel/string/String.h"

#include <algorithm>
#include <cstdio>

namespace Orvel {

// Copies the text piece by piece; inQuotes tells whether a single-quoted piece is open. For it''s
// the run of two quotes closes 'it' and is added as "''", then s opens a new piece: 'it'."''".'s'.
std::string GnuplotString::literal(const std::string_view text, const std::string_view what) {
    requireOneLine(text, what);
    std::string res;
    bool inQuotes = false;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\'') {
            if (!inQuotes) res += res.empty() ? "'" : ".'";
            inQuotes = true;
            res += text[i++];
            continue;
        }
        // A run that reaches the end of the text yields npos, which min() turns into the text's
        // size.
        const size_t end = std::min(text.find_first_not_of('\'', i), text.size());
        if (end - i == 1 && inQuotes) {
            res += "''";
        } else {
            res += inQuotes ? "'." : (res.empty() ? "" : ".");
            res += '"' + std::string(end - i, '\'') + '"';
            inQuotes = false;
        }
        i = end;
    }
    if (inQuotes) res += "'";
    return res.empty() ? "''" : res;
}

std::string GnuplotString::title(const std::string_view text) {
    std::string shown(text);
    for (char& c : shown)
        if (isControl(c)) c = '?';
    return literal(shown, "a title");
}

std::string GnuplotString::fileName(const std::string_view path, const std::string_view what) {
    if (path.empty()) throw Exception(std::string(what) + " is empty; gnuplot needs the name of a file");
    // Checked before the prefix, so that the message shows the name as given.
    requireOneLine(path, what);
    // A name such as ~/a becomes './~/a', while an absolute path stays as it is.
    return literal(path.front() == '/' ? std::string(path) : "./" + std::string(path), what);
}

void GnuplotString::requireOneLine(const std::string_view text, const std::string_view what) {
    size_t character = 0;
    // The count goes up before the test, so positions start at 1: a line feed after a single
    // two-byte letter is reported at character 2.
    for (const char c : text) {
        // Counted in UTF-8 characters: continuation bytes do not start one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++character;
        if (!isControl(c)) continue;
        const std::string kind =
            (c == '\n' || c == '\r') ? "a line break" : "the control character " + hex(c);
        throw Exception(std::string(what) + " \"" + shown(text) + "\" has " + kind + " at character " +
                        std::to_string(character) +
                        "; gnuplot reads one command per line, so the text cannot be passed to it "
                        "safely: use one without line breaks or other control characters");
    }
}

bool GnuplotString::isControl(const char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20 without
    // this cast, so UTF-8 text would be refused.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

std::string GnuplotString::hex(const char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned char>(c));
    return buf;
}

std::string GnuplotString::shown(const std::string_view text) {
    return String::escapeControls(text);
}

} // namespace Orvel
