#include "Orvel/misc/gnuplot/GnuplotSplotElementLines.h"

namespace Orvel {

void GnuplotSplotElementLines::addSegment(const GnuplotPoint3& from, const GnuplotPoint3& to) {
    points.push_back(from);
    points.push_back(to);
    // Two blank lines end the segment, so it is not joined to the next one.
    points.push_back(GnuplotPoint3::getEmpty());
    points.push_back(GnuplotPoint3::getEmpty());
}

void GnuplotSplotElementLines::addHeaderTo(std::stringstream& ss) const {
    ss << "'-' with lines " << attrCustom << " "
       << " lw " << lineWidth << " lc " << color << " title " << titleLiteral();
}

} // namespace Orvel
