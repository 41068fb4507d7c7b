/*
 * Reads the separators and numbers that path data, transforms and single-number attributes have in
 * common. atNumber only looks ahead, and number moves the position once the whole number has been
 * converted, so a failed read leaves the scanner at the number's start.
 */
#include "Orvel/gfx/svg/SVGSyntax.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace Orvel {

// A second comma is left in place: after the first number of "1,,2" the scanner stops at the
// second comma, where no number begins.
bool SVGScanner::skipCommaWsp() {
    const std::size_t start = pos;
    skipWsp();
    if (peek() == ',') {
        ++pos;
        skipWsp();
    }
    return pos != start;
}

// Accepts "-.5" and "+3" but not a lone sign or point, so number finds at least one digit wherever
// this is true.
bool SVGScanner::atNumber() const {
    std::size_t p = pos;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    if (p < text.size() && text[p] == '.') ++p;
    return p < text.size() && isDigit(text[p]);
}

double SVGScanner::number(const char* what) {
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
        // The exponent is tried on a separate index and taken over only if a digit follows: "2em"
        // yields 2 and leaves "em" unread.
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
    // from_chars ignores the locale, so the decimal separator is a point everywhere. A value such
    // as 1e400 is reported through ec.
    const auto [end, ec] = std::from_chars(text.data() + from, text.data() + p, v);
    if (ec != std::errc() || end != text.data() + p) {
        throw SVGSyntaxError{start, "the number '" + std::string(text.substr(start, p - start)) +
                                        "' is out of the range of double precision"};
    }
    pos = p;
    return v;
}

std::string SVGScanner::describe(const std::size_t at) const {
    if (at >= text.size()) return "the end";
    return "'" + std::string(1, text[at]) + "'";
}

std::string SVGScanner::excerpt(const std::size_t at) const {
    // Clamped because substr throws when its start lies past the end.
    const std::size_t from = std::min(at, text.size());
    const std::string_view rest = text.substr(from);
    return rest.size() <= 24 ? std::string(rest) : std::string(rest.substr(0, 24)) + "...";
}

bool SVGScanner::isNumber(const std::string_view value) {
    SVGScanner s(value);
    s.skipWsp();
    if (!s.atNumber()) return false;
    try {
        s.number("a number");
    } catch (const SVGSyntaxError&) {
        return false;
    }
    // Anything left after the number disqualifies the value: "12abc" reads as 12 and stops at the
    // a.
    s.skipWsp();
    return s.atEnd();
}

} // namespace Orvel
