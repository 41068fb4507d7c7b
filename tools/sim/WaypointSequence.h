#pragma once

// The waypoint sequence to walk, as given on the command line: the name of
// one of the loaded site's walked sequences (WalkedPaths) or a comma-separated
// list of waypoint ids.

#include <string>
#include <vector>

struct Site;

namespace sim {

// Throws UsageError naming the part that is neither a sequence name nor an id.
std::vector<int> parseWaypointSequence(const std::string& text, const Site* site);

// The same with the loaded site's sequences, when a site is loaded.
std::vector<int> parseWaypointSequence(const std::string& text);

} // namespace sim
