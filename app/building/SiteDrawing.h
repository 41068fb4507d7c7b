#pragma once

// The checks of a site that need its drawing: the layers the site leaves out
// are taken from the drawing where it has them, a layer the site names but the
// drawing lacks, a stairwell or start point outside the storeys and a waypoint
// id of a sequence that no waypoint layer holds are refused with the place in
// the site file. A path that adds nothing to the building is named in a note.

#include <iostream>
#include <ostream>
#include <string>

struct Site;

class SiteDrawing {
public:
    // Resolves the layers the site leaves to the drawing at `drawing` and
    // checks the site against it; the site then reads that drawing. A drawing
    // other than the site's own (`ownDrawing` false: given in its place) is
    // only checked for the layers: the site's stairwells, start and
    // sequences are taken over as they are, as they always were for a
    // replaced drawing.
    // A path of a floor or staircase layer that adds nothing to the building
    // (no segments; on a staircase layer only the start edge) is named in a
    // note on `notes`.
    static void check(Site& site, const std::string& drawing, const bool ownDrawing = true,
                      std::ostream& notes = std::cerr);

    // Reads the site at `path`, checks it against its own drawing and makes
    // it the building of everything that reads one.
    static void load(const std::string& path);
};
