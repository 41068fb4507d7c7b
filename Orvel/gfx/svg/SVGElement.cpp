/*
 * Builds the phrase that error messages use to point at an element of the drawing.
 */
#include "Orvel/gfx/svg/SVGElement.h"

namespace Orvel {

std::string SVGElement::describe(const std::string& kind) const {
    const std::string at = " at line " + std::to_string(line);
    return id.empty() ? "the " + kind + at : kind + " '" + id + "'" + at;
}

} // namespace Orvel
