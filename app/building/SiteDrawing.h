#pragma once

// The checks of a site that need its drawing: the layers the site leaves out
// are taken from the drawing where it has them, a layer the site names but the
// drawing lacks, a stairwell or start point outside the storeys and a waypoint
// id of a sequence that no waypoint layer holds are refused with the place in
// the site file. A path that adds nothing to the building is named in a note.

#include "app/building/Helper.h"
#include "app/reader/NumberText.h"
#include "app/site/Site.h"
#include "app/site/SiteFile.h"
#include "positioning/floorplan/FloorplanFactorySVG.h"
#include "positioning/geo/Point2.h"

#include <iostream>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
                      std::ostream& notes = std::cerr) {
        const FloorplanFactorySVG factory = loadDrawing(site, drawing);
        for (size_t i = 0; i < site.storeys.size(); ++i) {
            SiteStorey& s = site.storeys[i];
            const bool top = i + 1 == site.storeys.size();
            const std::string nr = std::to_string(i);
            resolveLayer(site, factory, drawing, s.floorLayer, s.layerPlaces[0], "floor_" + nr, true);
            resolveLayer(site, factory, drawing, s.waypointLayer, s.layerPlaces[1], "ground_truth_" + nr,
                         false);
            if (!top) {
                const std::string up = nr + "_" + std::to_string(i + 1);
                resolveLayer(site, factory, drawing, s.stairsLayer, s.layerPlaces[2], "staircase_" + up,
                             false);
                resolveLayer(site, factory, drawing, s.halfwayWaypointLayer, s.layerPlaces[3],
                             "ground_truth_" + nr + "_5", false);
            }
        }
        noteUnusedPaths(site, factory, notes);
        site.drawing = drawing;
        if (!ownDrawing) return;

        const float width_cm = factory.getWidth_cm();
        const float depth_cm = factory.getDepth_cm();
        const auto inside = [&](const Point2& p) {
            return p.x >= 0 && p.y >= 0 && p.x <= width_cm && p.y <= depth_cm;
        };
        const std::string extent = "the storeys' extent of the drawing '" + drawing + "', (0, 0) to (" +
                                   NumberText::toText(width_cm) + ", " + NumberText::toText(depth_cm) +
                                   ") cm";
        if (!inside(Point2(site.startX_cm, site.startY_cm))) {
            throw SiteError(site.startPlace + ": start: the point (" + NumberText::toText(site.startX_cm) +
                            ", " + NumberText::toText(site.startY_cm) + ") cm is outside " + extent +
                            "; expected a point on the storey");
        }
        for (const SiteStairwell& w : site.stairwells) {
            const SiteFlight* flights[] = {&w.lowerFlight, &w.upperFlight};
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
            if (w.sequence.empty()) checkIds(w.place, "of the walk '" + w.name + "'", w.ids, floors, drawing);
        }
    }

    // Reads the site at `path`, checks it against its own drawing and makes
    // it the building of everything that reads one.
    static void load(const std::string& path) {
        Site site = SiteFile::read(path);
        const std::string drawing = site.drawing;
        check(site, drawing);
        Site::use(std::move(site));
    }

private:
    // Every floor and staircase layer once, in storey order.
    static void noteUnusedPaths(const Site& site, const FloorplanFactorySVG& factory, std::ostream& notes) {
        std::set<std::pair<std::string, bool>> seen;
        for (const SiteStorey& s : site.storeys) {
            for (const auto& [layer, stairs] :
                 {std::pair{s.floorLayer, false}, std::pair{s.stairsLayer, true}}) {
                if (layer.empty() || !seen.emplace(layer, stairs).second) continue;
                for (const std::string& note : factory.unusedPaths(layer, stairs))
                    notes << "note: " << note << "\n";
            }
        }
    }

    // What the drawing's reader throws, of whatever kind, passes on: it names the drawing.
    static FloorplanFactorySVG loadDrawing(const Site& site, const std::string& drawing) {
        return FloorplanFactorySVG(drawing, static_cast<float>(site.drawingScale_cm));
    }

    // A layer named in the site must exist; a left-out one takes `fallback`
    // where the drawing has it, else none (or an error when `required`).
    static void resolveLayer(const Site& site, const FloorplanFactorySVG& factory, const std::string& drawing,
                             std::string& layer, const std::string& namedAt, const std::string& fallback,
                             const bool required) {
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
            layer.clear();
        }
    }

    static void checkIds(const std::string& where, const std::string& name, const std::vector<int>& ids,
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
};
