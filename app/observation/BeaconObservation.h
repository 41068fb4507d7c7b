#pragma once

// The window of recent beacon sightings, oldest first. Unlike a WiFi scan it
// accumulates sightings across log lines and forgets them after 3 s.

#include "app/observation/BeaconObservationEntry.h"

#include <algorithm>
#include <cstdint>
#include <vector>

struct BeaconObservation {
    std::vector<BeaconObservationEntry> entries;

    // Drops every sighting more than 3000 ms older than `latestTS`; one exactly
    // 3000 ms old stays. The survivors keep their order. Sightings must not be
    // newer than `latestTS` (the difference is taken unsigned).
    void removeOld(const uint64_t latestTS) {
        const auto tooOld = [latestTS](const BeaconObservationEntry& e) { return latestTS - e.ts > 3000; };
        entries.erase(std::remove_if(entries.begin(), entries.end(), tooOld), entries.end());
    }
};
