/*
 * Writes only the header; the data rows come from the inherited
 * GnuplotSplotElementRaw::addDataTo().
 */
#include "Orvel/misc/gnuplot/GnuplotSplotElementPoints.h"

namespace Orvel {

void GnuplotSplotElementPoints::addHeaderTo(std::stringstream& ss) const {
    ss << "'-' with points " << attrCustom << " "
       << " pt " << pointType << " ps " << pointSize << " lc " << color << " title " << titleLiteral();
}

} // namespace Orvel
