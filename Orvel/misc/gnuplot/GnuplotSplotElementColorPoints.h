/*
 * Collects points together with their palette values until clear(), and writes them as one splot
 * entry with a common marker type and size.
 */
#pragma once

// Points in a 3-D plot, each coloured by its own palette value.

#include "Orvel/misc/gnuplot/GnuplotPoint3.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElement.h"

#include <sstream>
#include <vector>

namespace Orvel {

class GnuplotSplotElementColorPoints : public GnuplotSplotElement {
    struct ColorPoint {
        GnuplotPoint3 p;
        // Being const, this makes a ColorPoint unassignable: the vector can be appended to and
        // cleared, but sorting it or erasing single points would not compile.
        const float color;
    };

    std::vector<ColorPoint> points;
    float pointSize = 0.2f;
    int pointType = 7;

public:
    void setPointType(int pointType) { this->pointType = pointType; }
    void setPointSize(float s) { pointSize = s; }

    void add(const GnuplotPoint3& p, float palette) { points.push_back(ColorPoint{p, palette}); }
    void clear() { points.clear(); }

    void addHeaderTo(std::stringstream& ss) const override;

    void addDataTo(std::stringstream& ss) const override;
};

} // namespace Orvel
