#pragma once

// Lines in a 3-D plot: consecutive points added with add() form one polyline;
// addSegment() draws a segment on its own.

#include "Orvel/misc/gnuplot/GnuplotSplotElementRaw.h"
#include "Orvel/misc/gnuplot/attributes/GnuplotAttrColor.h"

#include <sstream>

namespace Orvel {

class GnuplotSplotElementLines : public GnuplotSplotElementRaw, public GnuplotAttrColor {
    int lineWidth = 1;

public:
    void setLineWidth(int lineWidth) { this->lineWidth = lineWidth; }

    void add(const GnuplotPoint3& p) { points.push_back(p); }

    void addSegment(const GnuplotPoint3& from, const GnuplotPoint3& to) {
        points.push_back(from);
        points.push_back(to);
        // Two blank lines end the segment, so it is not joined to the next one.
        points.push_back(GnuplotPoint3::getEmpty());
        points.push_back(GnuplotPoint3::getEmpty());
    }

    void addHeaderTo(std::stringstream& ss) const override {
        ss << "'-' with lines " << attrCustom << " "
           << " lw " << lineWidth << " lc " << color << " title " << titleLiteral();
    }
};

} // namespace Orvel
