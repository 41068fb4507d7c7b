#pragma once

// The benchmarks measure the program on the bundled site, loaded before any
// of them runs.

#include "app/building/SiteDrawing.h"
#include "app/site/SiteFile.h"

#include <string>

inline const bool benchSiteLoaded =
    (SiteDrawing::load(std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/site.toml"), true);
