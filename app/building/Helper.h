#pragma once

// The building of the evaluation, as the loaded site (Site::current())
// describes it: its storeys with their heights, the stairs between them and
// the numbered ground-truth waypoints, all read from the site's SVG drawing by
// the layer names the site gives (by default "floor_<i>", "staircase_<i>_<i+1>",
// "ground_truth_<i>" and "ground_truth_<i>_5" half-way between storeys).

#include "app/Settings.h"
#include "app/site/Site.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/Stairs.h"
#include "positioning/geo/Length.h"
#include "positioning/geo/Point3.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Helper {

// The height of a storey of the loaded site in cm; storeys are 0 to one
// below the site's number of storeys.
inline int getHeight(const int floorNr) {
    const Site& site = Site::current();
    if (floorNr < 0 || floorNr >= site.numStoreys()) throw "error";
    return site.height_cm(floorNr);
}

// Rounds toward zero to a multiple of the 20 cm grid spacing.
inline int align(const int val) {
    return val / 20 * 20;
}

// The storey of a height: the highest storey whose lowest_z_cm it reaches,
// the lowest storey for anything below (for the bundled site 350 cm per
// storey, as the radio models have always counted).
inline int getFloorNrFloat(const float z_cm) {
    return Site::current().storeyOf(z_cm);
}

// The storeys of the building, lowest first, with the stairs drawn from each
// to the next one; f0 to f3, s01 to s23 and h0 to h3 name those of the first
// four storeys.
struct VordaFloors {
    std::vector<Floor> storeys;
    // stairs[i] leads from storey i up to storey i + 1
    std::vector<Stairs> stairs;
    std::vector<LengthF> heights;

    // every ground-truth waypoint by id: plan position and height in cm
    std::unordered_map<int, Point3> gtwp;

    // Empty storeys at the heights of the loaded site.
    VordaFloors() : VordaFloors(Site::current()) {}

    explicit VordaFloors(const Site& site)
        : storeys(site.storeys.size()), stairs(site.storeys.empty() ? 0 : site.storeys.size() - 1) {
        heights.reserve(site.storeys.size());
        for (const SiteStorey& s : site.storeys)
            heights.push_back(LengthF::cm(static_cast<float>(align(s.height_cm))));
    }

    int numStoreys() const { return static_cast<int>(storeys.size()); }

    Floor& storey(const int i) { return storeys.at(static_cast<size_t>(i)); }
    const Floor& storey(const int i) const { return storeys.at(static_cast<size_t>(i)); }
    Stairs& stairsUp(const int i) { return stairs.at(static_cast<size_t>(i)); }
    const Stairs& stairsUp(const int i) const { return stairs.at(static_cast<size_t>(i)); }
    LengthF height(const int i) const { return heights.at(static_cast<size_t>(i)); }

    // The floor height of every storey in cm, lowest first.
    std::vector<float> heights_cm() const {
        std::vector<float> out;
        for (const LengthF& h : heights) out.push_back(h.cm());
        return out;
    }

    Floor& f0() { return storey(0); }
    Floor& f1() { return storey(1); }
    Floor& f2() { return storey(2); }
    Floor& f3() { return storey(3); }
    const Floor& f0() const { return storey(0); }
    const Floor& f1() const { return storey(1); }
    const Floor& f2() const { return storey(2); }
    const Floor& f3() const { return storey(3); }
    Stairs& s01() { return stairsUp(0); }
    Stairs& s12() { return stairsUp(1); }
    Stairs& s23() { return stairsUp(2); }
    const Stairs& s01() const { return stairsUp(0); }
    const Stairs& s12() const { return stairsUp(1); }
    const Stairs& s23() const { return stairsUp(2); }
    LengthF h0() const { return height(0); }
    LengthF h1() const { return height(1); }
    LengthF h2() const { return height(2); }
    LengthF h3() const { return height(3); }
};

// Reads the building of `site` from the drawing `file`. The drawing is loaded
// once for storeys and stairs and once more per waypoint layer. A waypoint id
// may occur on one layer only.
VordaFloors readFloors(const Site& site, const std::string& file);

// Reads the building of the loaded site from the drawing `file`, by default the site's own.
VordaFloors getFloors(const std::string& file);
VordaFloors getFloors();

} // namespace Helper
