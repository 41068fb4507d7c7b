/*
 * Matches a site against its SVG drawing and settles which drawing layer each storey uses. The
 * check loads the drawing, resolves the layers storey by storey, notes paths without effect, then
 * records the drawing in the site. For the site's own drawing it goes on to the start point, the
 * stairwells and the waypoint ids. The site is changed in place, so the later steps see the
 * resolved layers. The first problem found ends the check with an exception.
 */
#include "app/building/SiteDrawing.h"

#include "app/building/Helper.h"
#include "app/reader/NumberText.h"
#include "app/site/Site.h"
#include "app/site/SiteFile.h"
#include "positioning/floorplan/FloorplanFactorySVG.h"
#include "positioning/geo/Point2.h"

#include <set>
#include <utility>
#include <vector>

namespace {

// Every floor and staircase layer once, in storey order.
void noteUnusedPaths(const Site& site, const FloorplanFactorySVG& factory, std::ostream& notes) {
    // The flag is part of the key: a layer shared by two storeys is noted once, while one used
    // both as floor and as stairs is asked about for each use.
    std::set<std::pair<std::string, bool>> seen;
    for (const SiteStorey& s : site.storeys) {
        for (const auto& [layer, stairs] : {std::pair{s.floorLayer, false}, std::pair{s.stairsLayer, true}}) {
            if (layer.empty() || !seen.emplace(layer, stairs).second) continue;
            for (const std::string& note : factory.unusedPaths(layer, stairs))
                notes << "note: " << note << "\n";
        }
    }
}

// What the drawing's reader throws, of whatever kind, passes on: it names the drawing.
FloorplanFactorySVG loadDrawing(const Site& site, const std::string& drawing) {
    return FloorplanFactorySVG(drawing, static_cast<float>(site.drawingScale_cm));
}

// A layer named in the site must exist; a left-out one takes `fallback`
// where the drawing has it, else none (or an error when `required`).
void resolveLayer(const Site& site, const FloorplanFactorySVG& factory, const std::string& drawing,
                  std::string& layer, const std::string& namedAt, const std::string& fallback,
                  const bool required) {
    // A non-empty place tells that the site named the layer itself; the name then has to match,
    // and the fallback is not tried.
    if (!namedAt.empty()) {
        if (!factory.hasLayer(layer)) {
            throw SiteError(namedAt + ": the drawing '" + drawing + "' has no layer named '" + layer +
                            "'; expected a top-level layer of that name");
        }
        return;
    }
    if (factory.hasLayer(fallback)) {
        layer = fallback;
    } else if (required) {
        throw SiteError(site.file + ": the drawing '" + drawing + "' has no layer named '" + fallback +
                        "', the default floor layer of a storey; name its floor layer with floor_layer");
    } else {
        // An empty name means no layer; noteUnusedPaths skips it.
        layer.clear();
    }
}

// Stops at the first id missing from the waypoint map. The message counts entries from 1, and an
// empty list passes.
void checkIds(const std::string& where, const std::string& name, const std::vector<int>& ids,
              const Helper::VordaFloors& floors, const std::string& drawing) {
    for (size_t i = 0; i < ids.size(); ++i) {
        if (floors.gtwp.count(ids[i]) == 0) {
            throw SiteError(where + ": sequence " + name + ": waypoint id " + std::to_string(ids[i]) +
                            " (entry " + std::to_string(i + 1) +
                            ") is on no waypoint layer of the drawing '" + drawing +
                            "'; expected the id of a numbered waypoint");
        }
    }
}

} // namespace

void SiteDrawing::check(Site& site, const std::string& drawing, const bool ownDrawing, std::ostream& notes) {
    const FloorplanFactorySVG factory = loadDrawing(site, drawing);
    for (size_t i = 0; i < site.storeys.size(); ++i) {
        SiteStorey& s = site.storeys[i];
        // Staircase and halfway layers lie between storeys i and i + 1, so the top storey has none
        // to resolve. With three storeys and nothing named, index 1 tries floor_1, ground_truth_1,
        // staircase_1_2 and ground_truth_1_5; index 2 stops after floor_2 and ground_truth_2.
        const bool top = i + 1 == site.storeys.size();
        const std::string nr = std::to_string(i);
        resolveLayer(site, factory, drawing, s.floorLayer, s.layerPlaces[0], "floor_" + nr, true);
        resolveLayer(site, factory, drawing, s.waypointLayer, s.layerPlaces[1], "ground_truth_" + nr, false);
        if (!top) {
            const std::string up = nr + "_" + std::to_string(i + 1);
            resolveLayer(site, factory, drawing, s.stairsLayer, s.layerPlaces[2], "staircase_" + up, false);
            resolveLayer(site, factory, drawing, s.halfwayWaypointLayer, s.layerPlaces[3],
                         "ground_truth_" + nr + "_5", false);
        }
    }
    noteUnusedPaths(site, factory, notes);
    site.drawing = drawing;
    if (!ownDrawing) return;

    const float width_cm = factory.getWidth_cm();
    const float depth_cm = factory.getDepth_cm();
    // Points on the border count as inside; a NaN coordinate fails its comparisons and so counts
    // as outside.
    const auto inside = [&](const Point2& p) {
        return p.x >= 0 && p.y >= 0 && p.x <= width_cm && p.y <= depth_cm;
    };
    const std::string extent = "the storeys' extent of the drawing '" + drawing + "', (0, 0) to (" +
                               NumberText::toText(width_cm) + ", " + NumberText::toText(depth_cm) + ") cm";
    if (!inside(Point2(site.startX_cm, site.startY_cm))) {
        throw SiteError(site.startPlace + ": start: the point (" + NumberText::toText(site.startX_cm) + ", " +
                        NumberText::toText(site.startY_cm) + ") cm is outside " + extent +
                        "; expected a point on the storey");
    }
    for (const SiteStairwell& w : site.stairwells) {
        const SiteFlight* flights[] = {&w.lowerFlight, &w.upperFlight};
        // Two landing corners plus, per flight, both ends of the start edge with and without the
        // run make 2 + 2 * 4 = 10 points. The extent is a rectangle, so a flight whose four
        // corners lie in it lies in it whole.
        std::vector<Point2> corners = {w.landing.getMin(), w.landing.getMax()};
        for (const SiteFlight* f : flights) {
            for (const Point2& p : {f->start.p1, f->start.p2}) {
                corners.push_back(p);
                corners.push_back(p + f->run);
            }
        }
        for (const Point2& p : corners) {
            if (!inside(p)) {
                throw SiteError(w.place + ": stairwell '" + w.name + "': its point (" +
                                NumberText::toText(p.x) + ", " + NumberText::toText(p.y) +
                                ") cm is outside " + extent +
                                "; expected flights and landing on the storeys");
            }
        }
    }

    const Helper::VordaFloors floors = Helper::readFloors(site, drawing);
    for (const auto& [name, ids] : site.sequences)
        checkIds(site.sequencePlaces.at(name), name, ids, floors, drawing);
    for (const SiteWalk& w : site.walks) {
        // Only ids listed in the walk itself are left to check; those of the site's sequences were
        // covered by the loop above.
        if (w.sequence.empty()) checkIds(w.place, "of the walk '" + w.name + "'", w.ids, floors, drawing);
    }
}

void SiteDrawing::load(const std::string& path) {
    Site site = SiteFile::read(path);
    const std::string drawing = site.drawing;
    check(site, drawing);
    // Comes last, so a site that fails its check throws before it replaces the building in use.
    Site::use(std::move(site));
}
