#pragma once

// The walked waypoint sequences of the building's recordings: the ids of
// the waypoints (Helper::VordaFloors::gtwp) the walker marked, in order. Each
// "dbl" list repeats its first id, for recordings whose first two markers
// were both set at the start waypoint.

#include "positioning/Exception.h"

#include <string>
#include <utility>
#include <vector>

class WalkedPaths {
public:
    using Entry = std::pair<std::string, std::vector<int>>;

    static const std::vector<Entry>& all() {
        static const std::vector<Entry> paths = {
            {"path1", {29, 28, 27, 26, 255, 25, 24, 23, 22, 21, 20}},
            {"path1dbl", {29, 29, 28, 27, 26, 255, 25, 24, 23, 22, 21, 20}},
            {"path2", {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 23, 7, 6}},
            {"path2dbl", {19, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 23, 7, 6}},
            {"path3", {5, 27, 26, 255, 25, 4, 3, 2, 215, 1, 0, 30, 31}},
            {"path3dbl", {5, 5, 27, 26, 255, 25, 4, 3, 2, 215, 1, 0, 30, 31}},
            {"path4", {29, 28, 27, 32, 33, 34, 35, 36, 10, 9, 8, 22, 37, 38, 39, 40, 41, 42, 43, 44}},
            {"path4dbl", {29, 29, 28, 27, 32, 33, 34, 35, 36, 10, 9, 8, 22, 37, 38, 39, 40, 41, 42, 43, 44}},
        };
        return paths;
    }

    // The sequence of that name, or null.
    static const std::vector<int>* find(const std::string& name) {
        for (const Entry& e : all())
            if (e.first == name) return &e.second;
        return nullptr;
    }

    // A sequence that must exist.
    static const std::vector<int>& get(const std::string& name) {
        const std::vector<int>* ids = find(name);
        if (ids == nullptr) throw Exception("no walked waypoint sequence named '" + name + "'");
        return *ids;
    }
};
