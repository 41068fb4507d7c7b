/*
 * Checks all six digits before the first channel is set, on an upper-case copy because
 * isHexDigit() knows only upper-case letters.
 */
#include "Orvel/gfx/Color.h"

#include <cctype>

namespace Orvel {

void Color::setFromHex(const std::string& hex) {
    std::string up = hex;
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool valid = up.length() >= 7;
    for (size_t i = 1; valid && i < 7; ++i) valid = isHexDigit(up[i]);
    if (!valid) throw Exception("colour '" + hex + "' is not of the form #RRGGBB");
    // "1A" gives 16 * 1 + 10 = 26.
    r = channel(up[1], up[2]);
    g = channel(up[3], up[4]);
    b = channel(up[5], up[6]);
}

} // namespace Orvel
