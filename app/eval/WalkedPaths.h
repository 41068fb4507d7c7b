#pragma once

// The walked waypoint sequences of the loaded site's recordings: the ids of
// the waypoints (Helper::VordaFloors::gtwp) the walker marked, in order. Each
// "dbl" list of the bundled site repeats its first id, for recordings whose
// first two markers were both set at the start waypoint.

#include "app/site/Site.h"
#include "positioning/Exception.h"

#include <string>
#include <utility>
#include <vector>

class WalkedPaths {
public:
    using Entry = std::pair<std::string, std::vector<int>>;

    static const std::vector<Entry>& all() { return Site::current().sequences; }

    // The sequence of that name, or null.
    static const std::vector<int>* find(const std::string& name) {
        return Site::current().findSequence(name);
    }

    // A sequence that must exist.
    static const std::vector<int>& get(const std::string& name) {
        const std::vector<int>* ids = find(name);
        if (ids == nullptr) throw Exception("no walked waypoint sequence named '" + name + "'");
        return *ids;
    }
};
