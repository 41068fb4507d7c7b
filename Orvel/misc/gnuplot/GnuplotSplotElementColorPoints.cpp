/*
 * Writes one splot entry whose data rows carry a fourth column, the value from which "palette"
 * picks the colour of that point.
 */
#include "Orvel/misc/gnuplot/GnuplotSplotElementColorPoints.h"

namespace Orvel {

void GnuplotSplotElementColorPoints::addHeaderTo(std::stringstream& ss) const {
    ss << "'-' with points palette " << attrCustom << " "
       << " pt " << pointType << " ps " << pointSize << " title " << titleLiteral();
}

void GnuplotSplotElementColorPoints::addDataTo(std::stringstream& ss) const {
    for (const ColorPoint& cp : points) {
        ss << cp.p.x << ' ' << cp.p.y << ' ' << cp.p.z << ' ' << cp.color << "\n";
    }
    ss << "e\n";
}

} // namespace Orvel
