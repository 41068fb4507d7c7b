/*
 * Writes the stored points as inline data rows, closed by an "e" line even when there are none.
 */
#include "Orvel/misc/gnuplot/GnuplotSplotElementRaw.h"

namespace Orvel {

void GnuplotSplotElementRaw::addDataTo(std::stringstream& ss) const {
    for (const GnuplotPoint3& p : points) {
        if (p.isEmpty()) {
            ss << "\n";
        } else {
            ss << p.x << ' ' << p.y << ' ' << p.z << "\n";
        }
    }
    ss << "e\n";
}

} // namespace Orvel
