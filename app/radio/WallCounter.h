#pragma once

// The walls between each surveyed access point and each grid node, for the
// wall-aware WiFi model: counted by WallCrossings on the building's storeys
// (the storey of a height as the rest of the evaluation reckons it), once per
// access point and node on the first score that needs it, and kept. A
// particle cloud stays on a few thousand nodes for many updates, so after its
// first updates almost every score reads its counts from the table.
//
// The table holds one byte per access point and node, node by node (the
// access points a node is scored against lie side by side): about 10 MB for
// the bundled building's 22 access points and 441 000 nodes, reserved as
// zero pages at construction, which take memory only once counted into.
// Counts above 254 are kept as 254; no sensible wall loss cap needs more
// walls than that. Safe for concurrent use: several threads may count
// into the table at once, and a pair that two count at the same time is kept
// (and counted in getNumCounted) once.

#include "app/building/Helper.h"
#include "app/building/MyGridNode.h"
#include "app/observation/MACAddress.h"
#include "app/radio/SurveyTable.h"
#include "app/site/Site.h"
#include "positioning/Assertions.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/floorplan/WallCrossings.h"
#include "positioning/geo/Point2.h"
#include "positioning/geo/Point3.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class WallCounter {
public:
    struct AccessPoint {
        MACAddress mac;
        Point3 pos_cm;
    };

    // The largest count the table keeps.
    static constexpr int MAX_WALLS = 254;

    // `numNodes`: the size of the frozen grid whose node indices are looked
    // up; a height counts to a storey of `storeys` by Site::storeyOf.
    WallCounter(WallCrossings walls, std::vector<AccessPoint> aps, const int numNodes,
                std::vector<SiteStorey> storeys)
        : walls(std::move(walls)), aps(std::move(aps)), numNodes(std::max(0, numNodes)),
          storeys(std::move(storeys)),
          table(allocate(static_cast<size_t>(this->numNodes) * this->aps.size())) {}

    // With the storeys of the loaded site.
    WallCounter(WallCrossings walls, std::vector<AccessPoint> aps, const int numNodes)
        : WallCounter(std::move(walls), std::move(aps), numNodes, Site::current().storeys) {}

    WallCounter(WallCounter&& o) noexcept
        : walls(std::move(o.walls)), aps(std::move(o.aps)), numNodes(o.numNodes),
          storeys(std::move(o.storeys)), table(std::move(o.table)), counted(o.counted.load()) {}
    WallCounter(const WallCounter&) = delete;
    WallCounter& operator=(const WallCounter&) = delete;
    WallCounter& operator=(WallCounter&&) = delete;

    // Every access point of the survey, in address order, against the walls
    // of the building's storeys; heights count to the storeys of the loaded site.
    static WallCounter forBuilding(const Helper::VordaFloors& floors, const SurveyTable& survey,
                                   const int numNodes) {
        return forBuilding(floors, survey, numNodes, Site::current().storeys);
    }

    // The same, with heights counted to `storeys`.
    static WallCounter forBuilding(const Helper::VordaFloors& floors, const SurveyTable& survey,
                                   const int numNodes, std::vector<SiteStorey> storeys) {
        std::vector<WallIndex> walls;
        for (const Floor& f : floors.storeys) walls.emplace_back(f.getObstacles());
        std::vector<AccessPoint> aps;
        for (const auto& [mac, ap] : survey.aps)
            aps.push_back(AccessPoint{mac, static_cast<const Point3&>(*ap)});
        std::sort(aps.begin(), aps.end(),
                  [](const AccessPoint& a, const AccessPoint& b) { return a.mac.asLong() < b.mac.asLong(); });
        return WallCounter(WallCrossings(std::move(walls)), std::move(aps), numNodes, std::move(storeys));
    }

    const WallCrossings& getWalls() const { return walls; }
    int getNumNodes() const { return numNodes; }

    // The access point's slot in the table; -1 when this counter does not know it.
    int slotOf(const MACAddress& mac) const {
        for (size_t i = 0; i < aps.size(); ++i)
            if (aps[i].mac == mac) return static_cast<int>(i);
        return -1;
    }

    // The walls between the access point in `slot` and the node, from the
    // table; counted at the node's position and kept on the first call. A
    // node that is not in the grid the table was made for is counted afresh
    // every time.
    int count(const int slot, const MyGridNode& node) const {
        Assert::isBetween(slot, 0, static_cast<int>(aps.size()) - 1,
                          "no such access point in the wall table");
        const int idx = node.getIdx();
        const Point3 at = static_cast<Point3>(node);
        if (idx < 0 || idx >= numNodes) return count(aps[slot].pos_cm, at);
        // The table holds 1 + the count; 0 while not counted.
        std::atomic_ref<uint8_t> cell(
            table[static_cast<size_t>(idx) * aps.size() + static_cast<size_t>(slot)]);
        const uint8_t kept = cell.load(std::memory_order_relaxed);
        if (kept != NOT_YET) return kept - 1;
        uint8_t expected = NOT_YET;
        const uint8_t walls = static_cast<uint8_t>(1 + std::min(MAX_WALLS, count(aps[slot].pos_cm, at)));
        if (cell.compare_exchange_strong(expected, walls, std::memory_order_relaxed))
            counted.fetch_add(1, std::memory_order_relaxed);
        return walls - 1;
    }

    // The walls between two positions, not kept.
    int count(const Point3& from, const Point3& to) const {
        return walls.count(Point2(from.x, from.y), Site::storeyOf(storeys, from.z), Point2(to.x, to.y),
                           Site::storeyOf(storeys, to.z));
    }

    // How many pairs of access point and node have been counted into the table.
    size_t getNumCounted() const { return counted.load(std::memory_order_relaxed); }

private:
    static constexpr uint8_t NOT_YET = 0;

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using Table = std::unique_ptr<uint8_t[], Free>;

    // Zeroed bytes; calloc leaves the pages of a large table untouched until written.
    static Table allocate(const size_t bytes) {
        if (bytes == 0) return nullptr;
        auto* p = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (p == nullptr) throw std::bad_alloc();
        return Table(p);
    }

    WallCrossings walls;
    std::vector<AccessPoint> aps;
    int numNodes;
    std::vector<SiteStorey> storeys;
    Table table;
    mutable std::atomic<size_t> counted{0};
};
