/*
 * Words the off-grid warning from the stored point, giving distances in metres and the position in
 * centimetres.
 */
#include "app/truth/OffGridTruth.h"

#include <cstdio>

std::string OffGridTruth::describe(const std::string& walk) const {
    // Holds only the numeric part; the walk's name, whatever its length, is joined as a string
    // below.
    char text[256];
    std::snprintf(text, sizeof(text),
                  "at %.0f ms it is at (%.0f, %.0f, %.0f) cm, %.1f m from the nearest node (more than "
                  "%.0f m)",
                  time_ms, position.x, position.y, position.z, distance_cm / 100.0, MAX_cm / 100.0);
    return "the truth of " + walk + " lies off the walkable grid: " + text +
           "; no estimate comes nearer than the grid, so every error against it includes that "
           "distance (is it the walk of this site, in the site's frame?)";
}
