/*
 * Reads a site's building from its SVG drawing: floors first, then stairs, then the waypoints of
 * each named layer. The site's storey list sets the numbering, so index i means the same storey
 * throughout. The getFloors() forms fill in the loaded site and its drawing.
 */
#include "app/building/Helper.h"

#include "Orvel/fs/File.h"
#include "app/truth/WaypointReader.h"
#include "positioning/floorplan/FloorplanFactorySVG.h"

namespace Helper {

VordaFloors readFloors(const Site& site, const std::string& file) {
    const FloorplanFactorySVG factory(file, static_cast<float>(site.drawingScale_cm));
    VordaFloors floors(site);

    for (int i = 0; i < floors.numStoreys(); ++i) {
        floors.storey(i) = factory.getFloor(site.storeys[static_cast<size_t>(i)].floorLayer);
    }
    for (int i = 0; i + 1 < floors.numStoreys(); ++i) {
        const std::string& layer = site.storeys[static_cast<size_t>(i)].stairsLayer;
        // A storey without a stairs layer keeps its empty Stairs entry, so later indices do not
        // shift.
        if (!layer.empty()) floors.stairsUp(i) = factory.getStairs(layer);
    }

    struct WaypointLayer {
        std::string name;
        int z_cm;
    };
    // half-way heights are integer sums halved with integer division
    std::vector<WaypointLayer> layers;
    for (size_t i = 0; i < site.storeys.size(); ++i) {
        const SiteStorey& s = site.storeys[i];
        // Waypoints keep the site's exact height, while floors.heights is rounded to the 20 cm
        // grid: 350 stays 350 here but is 340 there.
        if (!s.waypointLayer.empty()) layers.push_back({s.waypointLayer, s.height_cm});
        // The top storey has no storey above to be half-way to, so its half-way layer is not read.
        if (i + 1 < site.storeys.size() && !s.halfwayWaypointLayer.empty())
            layers.push_back({s.halfwayWaypointLayer, (s.height_cm + site.storeys[i + 1].height_cm) / 2});
    }

    // Remembers the layer each id was first found on, so that the message about a duplicate can
    // name both.
    std::unordered_map<int, std::string> layerOf;
    for (const WaypointLayer& layer : layers) {
        const WaypointReader gt(file, layer.name, site.drawingScale_cm);
        for (const auto& [id, pos] : gt.getWaypoints()) {
            const auto [it, added] = layerOf.emplace(id, layer.name);
            if (!added) {
                throw "waypoint id " + std::to_string(id) + " is on layer '" + it->second +
                    "' and on layer '" + layer.name + "' in '" + Orvel::File(file).getAbsolutePath() + "'";
            }
            floors.gtwp.emplace(id, Point3(pos.x, pos.y, static_cast<float>(layer.z_cm)));
        }
    }

    return floors;
}

VordaFloors getFloors(const std::string& file) {
    return readFloors(Site::current(), file);
}

VordaFloors getFloors() {
    return getFloors(Site::current().drawing);
}

} // namespace Helper
