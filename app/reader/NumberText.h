#pragma once

// Strict conversions of decimal number text for the recording readers and the
// payload parsers. They never read past the given text and report failure
// instead of guessing, so that a malformed field can be named to the user.

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace NumberText {

inline bool isDigit(const char c) {
    return c >= '0' && c <= '9';
}

// Length of the longest prefix of `s` of the form [+-]digits: the digits of a
// leading decimal integer. 0 when `s` does not start with one.
inline size_t integerLength(const std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    const size_t firstDigit = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return (i == firstDigit) ? 0 : i;
}

// Converts exactly the text [+-]digits; false when it is anything else or
// lies outside the range of int.
inline bool toInt(std::string_view s, int& out) {
    if (integerLength(s) != s.size() || s.empty()) return false;
    if (s[0] == '+') s.remove_prefix(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

// Converts exactly the text of digits only; false on anything else or on
// overflow of 64 bits.
inline bool toUInt64(const std::string_view s, uint64_t& out) {
    if (s.empty()) return false;
    for (const char c : s)
        if (!isDigit(c)) return false;
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

// Length of the longest prefix of `s` that is a decimal floating-point number:
// [+-] then digits with an optional '.' (at least one digit), then an optional
// exponent [eE][+-]digits, which counts only when complete. 0 when `s` does
// not start with a number. Infinity, NaN and hexadecimal forms are not numbers
// of a recording.
inline size_t decimalLength(const std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const size_t expStart = j;
        while (j < s.size() && isDigit(s[j])) ++j;
        if (j > expStart) i = j;
    }
    return i;
}

// Converts exactly one decimal floating-point number (see decimalLength),
// correctly rounded to float; false on other text and on values outside the
// range of float.
inline bool toFloat(std::string_view s, float& out) {
    if (s.empty() || decimalLength(s) != s.size()) return false;
    if (s[0] == '+') s.remove_prefix(1);
    float v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

// The shortest decimal text that reads back as `v`, for messages.
inline std::string toText(const float v) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof(text), v);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

} // namespace NumberText
