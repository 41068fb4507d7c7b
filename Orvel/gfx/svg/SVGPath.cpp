/*
 * Maps both endpoints of each segment in place, so joined segments stay joined.
 */
#include "Orvel/gfx/svg/SVGPath.h"

namespace Orvel {

void SVGPath::transform(const SVGTransform& t, const double height) {
    for (Line& l : lines) {
        l.p1 = t.apply(l.p1, height);
        l.p2 = t.apply(l.p2, height);
    }
}

} // namespace Orvel
