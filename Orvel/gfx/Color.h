#pragma once

// An RGB colour read from the "#RRGGBB" text of an SVG style.

#include "Orvel/Exception.h"

#include <string>

namespace Orvel {

struct Color {
    int r = 0;
    int g = 0;
    int b = 0;

    Color() = default;
    Color(const int r, const int g, const int b) : r(r), g(g), b(b) {}

    // The character at index 0 is never examined and characters after index 6
    // are ignored. A text shorter than seven characters or with a non-hex digit
    // at indices 1 to 6 throws an Exception naming the text; the colour is then
    // left unchanged.
    void setFromHex(const std::string& hex);

private:
    static bool isHexDigit(const char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
    static int digit(const char c) { return (c > 64) ? (c - 55) : (c - '0'); }
    static int channel(const char hi, const char lo) { return 16 * digit(hi) + digit(lo); }
};

} // namespace Orvel
