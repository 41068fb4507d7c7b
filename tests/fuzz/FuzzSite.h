#pragma once

// The harnesses read the building as the program does: from a loaded site,
// the bundled one unless `drawing` replaces its drawing.

#include "app/building/SiteDrawing.h"
#include "app/site/SiteFile.h"

#include <string>
#include <utility>

inline void fuzzUseBundledSite(const std::string& drawing = "") {
    SiteDrawing::load(ORVEL_SOURCE_DIR "/measurements/bergwerk/site.toml");
    if (drawing.empty()) return;
    Site site = Site::current();
    site.drawing = drawing;
    Site::use(std::move(site));
}
