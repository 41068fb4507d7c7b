/*
 * Adds a marker type, a size and one shared colour to the point list that GnuplotSplotElementRaw
 * keeps and writes.
 */
#pragma once

// Points of one colour in a 3-D plot.

#include "Orvel/misc/gnuplot/GnuplotSplotElementRaw.h"
#include "Orvel/misc/gnuplot/attributes/GnuplotAttrColor.h"

#include <sstream>

namespace Orvel {

class GnuplotSplotElementPoints : public GnuplotSplotElementRaw, public GnuplotAttrColor {
    float pointSize = 0.2f;
    int pointType = 7;

public:
    void setPointType(int pointType) { this->pointType = pointType; }
    void setPointSize(float s) { pointSize = s; }
    void setColorHex(const std::string& hex) { GnuplotAttrColor::setColorHex(hex); }

    // An empty point is accepted too and becomes a blank line in the data.
    void add(const GnuplotPoint3& p) { points.push_back(p); }

    void addHeaderTo(std::stringstream& ss) const override;
};

} // namespace Orvel
