#pragma once

// A 3-D plot: one splot command listing its elements, followed by their data
// blocks. The elements are not owned and are read only while the command is
// written, so they may change freely between frames.

#include "Orvel/misc/gnuplot/GnuplotDrawable.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElement.h"

#include <sstream>
#include <vector>

namespace Orvel {

class GnuplotSplot : public GnuplotDrawable {
    std::vector<const GnuplotSplotElement*> elements;

public:
    /// `elem` must outlive every addTo of this plot.
    void add(const GnuplotSplotElement* elem) { elements.push_back(elem); }

    void addTo(std::stringstream& ss) const override;
};

} // namespace Orvel
