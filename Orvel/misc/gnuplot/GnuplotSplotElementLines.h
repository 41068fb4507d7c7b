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

    void addSegment(const GnuplotPoint3& from, const GnuplotPoint3& to);

    void addHeaderTo(std::stringstream& ss) const override;
};

} // namespace Orvel
