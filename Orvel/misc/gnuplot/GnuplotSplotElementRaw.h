#pragma once

// A splot element whose data is a list of points; empty points become blank
// lines that break the plotted line.

#include "Orvel/misc/gnuplot/GnuplotPoint3.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElement.h"

#include <sstream>
#include <vector>

namespace Orvel {

class GnuplotSplotElementRaw : public GnuplotSplotElement {
protected:
    std::vector<GnuplotPoint3> points;

public:
    void clear() { points.clear(); }

    void addDataTo(std::stringstream& ss) const override;
};

} // namespace Orvel
