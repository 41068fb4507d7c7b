#include "Orvel/misc/gnuplot/GnuplotSplot.h"

namespace Orvel {

void GnuplotSplot::addTo(std::stringstream& ss) const {
    ss << "splot ";
    // gnuplot accepts the trailing ", " after the last entry.
    for (const GnuplotSplotElement* e : elements) {
        e->addHeaderTo(ss);
        ss << ", ";
    }
    ss << "\n";
    for (const GnuplotSplotElement* e : elements) e->addDataTo(ss);
    ss << "\n\n";
}

} // namespace Orvel
