#pragma once

// The lexical rules that SVG attribute values share: white space, the
// comma-or-white-space separator and the number form of SVG 1.1 (an optional
// sign, digits with an optional fraction or a fraction alone, an optional
// exponent; no "inf", "nan", hexadecimal or units). A scanner walks one
// attribute value; every failure is an SVGSyntaxError carrying the offset
// into the value, which the reader turns into a message naming the file,
// line and element.

#include <cstddef>
#include <string>
#include <string_view>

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
    bool skipCommaWsp();

    // Whether a number begins here.
    bool atNumber() const;

    // Reads one number; what names the quantity for the message.
    double number(const char* what);

    // "'x'" for a character, "the end" past the last one.
    std::string describe(std::size_t at) const;

    // Up to 24 characters of the value from at, for messages.
    std::string excerpt(std::size_t at) const;

    // A whole value that is one number, with white space around it allowed.
    static bool isNumber(std::string_view value);

private:
    std::string_view text;
    std::size_t pos = 0;

    static bool isDigit(const char c) { return c >= '0' && c <= '9'; }
};

} // namespace Orvel
