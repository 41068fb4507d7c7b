/*
 * Checks the text first, so a refused one leaves attrCustom unchanged.
 */
#include "Orvel/misc/gnuplot/attributes/GnuplotAttrCustom.h"

void GnuplotAttrCustom::setCustomAttr(const std::string& attr) {
    Orvel::GnuplotString::requireOneLine(attr, "the plot style");
    attrCustom = attr;
}
