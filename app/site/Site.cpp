/*
 * Answers lookups on a building and holds the one in use for the whole program. Lookups by name
 * scan in order and return the first match, with -1 or null for none. A storey number is an index
 * into storeys, so the answers rely on that list running from the lowest up.
 */
#include "app/site/Site.h"

#include "positioning/floorplan/Stair.h"

#include <limits>

PlatformStair SiteStairwell::platformStair(const std::string& origin) const {
    return PlatformStair(
        Stair(lowerFlight.start, lowerFlight.run, "the lower flight of the " + name + " stairwell"), landing,
        Stair(upperFlight.start, upperFlight.run, "the upper flight of the " + name + " stairwell"),
        "the " + name + " stairwell (" + origin + ")");
}

int Site::height_cm(const int nr) const {
    if (nr < 0 || nr >= numStoreys()) {
        throw Exception("no storey " + std::to_string(nr) + " in the site '" + name + "' (" + file +
                        "): expected 0 to " + std::to_string(numStoreys() - 1));
    }
    return storeys[static_cast<size_t>(nr)].height_cm;
}

// With lowest_z_cm of 0, 150 and 450, storey 0 gives -inf to 150, storey 1 gives 150 to 450 and
// storey 2 gives 450 to inf. The first storey's own lowest_z_cm is not read, as in storeyOf.
std::pair<double, double> Site::heightsOf(const std::vector<SiteStorey>& storeys, const int nr) {
    const double inf = std::numeric_limits<double>::infinity();
    const size_t i = static_cast<size_t>(nr);
    const double lo = nr <= 0 ? -inf : storeys[i].lowest_z_cm;
    const double hi = i + 1 < storeys.size() ? storeys[i + 1].lowest_z_cm : inf;
    return {lo, hi};
}

int Site::storeyNamed(const std::string& storeyName) const {
    for (size_t i = 0; i < storeys.size(); ++i)
        if (storeys[i].name == storeyName) return static_cast<int>(i);
    return -1;
}

const std::vector<int>* Site::findSequence(const std::string& sequenceName) const {
    for (const auto& [n, ids] : sequences)
        if (n == sequenceName) return &ids;
    return nullptr;
}

std::string Site::missingFingerprints(const std::string& needer) const {
    return needer + " needs the site's fingerprints, but the site '" + name + "' (" + file + ") " +
           (fingerprintsFile.empty() ? std::string("names no fingerprint file (key fingerprints)")
                                     : "has none in '" + fingerprintsFile + "'") +
           "; learn them with orvel-calibrate --fingerprints FILE";
}

const SiteWalk* Site::findWalk(const std::string& walkName) const {
    for (const SiteWalk& w : walks)
        if (w.name == walkName) return &w;
    return nullptr;
}

// The slot lets go of the former site here, so a reference obtained from current() must not be
// kept across this call.
void Site::use(Site site) {
    slot() = std::make_shared<const Site>(std::move(site));
    ++counter();
}
