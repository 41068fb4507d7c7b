#pragma once

// The walks of the loaded site, by the short names the command line uses:
// each with its data-set name, its recording folder (relative to the working
// directory), its sensor log and its walked waypoint sequence (WalkedPaths).

#include "app/site/Site.h"

#include <string>
#include <vector>

using BundledWalk = SiteWalk;

class BundledWalks {
public:
    static const std::vector<BundledWalk>& all() { return Site::current().walks; }

    // The walk of that name, or null.
    static const BundledWalk* find(const std::string& name) { return Site::current().findWalk(name); }
};
