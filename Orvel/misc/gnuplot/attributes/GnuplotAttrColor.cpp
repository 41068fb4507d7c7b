/*
 * Keeps a colour as "rgb" followed by its gnuplot string literal.
 */
#include "Orvel/misc/gnuplot/attributes/GnuplotAttrColor.h"

void GnuplotAttrColor::setColorHex(const std::string& hex) {
    color = "rgb " + Orvel::GnuplotString::literal(hex, "the colour");
}
