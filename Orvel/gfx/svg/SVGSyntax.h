#pragma once

// The lexical rules that SVG attribute values share: white space, the
// comma-or-white-space separator and the number form of SVG 1.1 (an optional
// sign, digits with an optional fraction or a fraction alone, an optional
// exponent; no "inf", "nan", hexadecimal or units). A scanner walks one
// attribute value; every failure is an SVGSyntaxError carrying the offset
// into the value, which the reader turns into a message naming the file,
// line and element.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace Orvel {

struct SVGSyntaxError {
    // 0-based offset of the offending character in the attribute value
    std::size_t pos;
    // what was found and what was expected there
    std::string what;
};

class SVGScanner {
public:
    explicit SVGScanner(const std::string_view text) : text(text) {}

    static bool isWsp(const char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool atEnd() const { return pos >= text.size(); }
    std::size_t getPos() const { return pos; }
    char peek() const { return atEnd() ? '\0' : text[pos]; }
    void advance() { ++pos; }

    void skipWsp() {
        while (!atEnd() && isWsp(text[pos])) ++pos;
    }

    // White space with at most one comma in it; false when there was none.
    bool skipCommaWsp() {
        const std::size_t start = pos;
        skipWsp();
        if (peek() == ',') {
            ++pos;
            skipWsp();
        }
        return pos != start;
    }

    // Whether a number begins here.
    bool atNumber() const {
        std::size_t p = pos;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
        if (p < text.size() && text[p] == '.') ++p;
        return p < text.size() && isDigit(text[p]);
    }

    // Reads one number; what names the quantity for the message.
    double number(const char* what) {
        const std::size_t start = pos;
        std::size_t p = pos;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
        const std::size_t mantissa = p;
        while (p < text.size() && isDigit(text[p])) ++p;
        const bool intDigits = p > mantissa;
        bool fracDigits = false;
        if (p < text.size() && text[p] == '.') {
            const std::size_t frac = ++p;
            while (p < text.size() && isDigit(text[p])) ++p;
            fracDigits = p > frac;
        }
        if (!intDigits && !fracDigits) {
            throw SVGSyntaxError{start, "found " + describe(start) + " where " + what + " was expected"};
        }
        // An 'e' without digits after it is not part of the number.
        if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
            std::size_t e = p + 1;
            if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
            if (e < text.size() && isDigit(text[e])) {
                while (e < text.size() && isDigit(text[e])) ++e;
                p = e;
            }
        }

        // from_chars reads no leading '+'.
        const std::size_t from = (text[start] == '+') ? start + 1 : start;
        double v = 0;
        const auto [end, ec] = std::from_chars(text.data() + from, text.data() + p, v);
        if (ec != std::errc() || end != text.data() + p) {
            throw SVGSyntaxError{start, "the number '" + std::string(text.substr(start, p - start)) +
                                            "' is out of the range of double precision"};
        }
        pos = p;
        return v;
    }

    // "'x'" for a character, "the end" past the last one.
    std::string describe(const std::size_t at) const {
        if (at >= text.size()) return "the end";
        return "'" + std::string(1, text[at]) + "'";
    }

    // Up to 24 characters of the value from at, for messages.
    std::string excerpt(const std::size_t at) const {
        const std::size_t from = std::min(at, text.size());
        const std::string_view rest = text.substr(from);
        return rest.size() <= 24 ? std::string(rest) : std::string(rest.substr(0, 24)) + "...";
    }

    // A whole value that is one number, with white space around it allowed.
    static bool isNumber(const std::string_view value) {
        SVGScanner s(value);
        s.skipWsp();
        if (!s.atNumber()) return false;
        try {
            s.number("a number");
        } catch (const SVGSyntaxError&) {
            return false;
        }
        s.skipWsp();
        return s.atEnd();
    }

private:
    std::string_view text;
    std::size_t pos = 0;

    static bool isDigit(const char c) { return c >= '0' && c <= '9'; }
};

} // namespace Orvel
