#pragma once

// The benchmarks measure the program on the bundled site, loaded before any
// of them runs.

#include "app/site/SiteFile.h"

#include <string>

inline const bool benchSiteLoaded =
    (SiteFile::load(std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/site.toml"), true);
