/*
 * Turns the path argument into waypoint ids. A sequence name is tried first, when there is a site;
 * otherwise the text is split at commas and every part must be a plain number.
 */
#include "tools/sim/WaypointSequence.h"

#include "app/site/Site.h"
#include "tools/sim/SimError.h"

#include <cerrno>
#include <cstdlib>

namespace sim {

std::vector<int> parseWaypointSequence(const std::string& text) {
    return parseWaypointSequence(text, Site::loaded() ? &Site::current() : nullptr);
}

std::vector<int> parseWaypointSequence(const std::string& text, const Site* site) {
    // Ids need no site; a name is one of the site's sequences.
    if (site != nullptr) {
        if (const std::vector<int>* named = site->findSequence(text)) return *named;
    }

    std::vector<int> ids;
    size_t pos = 0;
    while (true) {
        // An empty part, as in "29,,28" or after a trailing comma, is rejected below, and so is an
        // empty text.
        const size_t comma = text.find(',', pos);
        const std::string part =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(part.c_str(), &end, 10);
        // strtol alone would accept leading spaces and signs, so the first character must be a
        // digit. The upper limit keeps the value within int for the cast below.
        if (part.empty() || !(part[0] >= '0' && part[0] <= '9') || *end != '\0' || errno != 0 ||
            v > 1000000) {
            std::string names;
            if (site != nullptr)
                for (const auto& [name, path] : site->sequences) names += (names.empty() ? "" : ", ") + name;
            if (names.empty()) names = "a sequence name of the site";
            throw UsageError("--path '" + text + "': '" + part + "' is not a waypoint id; expected one of " +
                             names + " or a comma-separated list of waypoint ids such as 29,28,27");
        }
        ids.push_back(static_cast<int>(v));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return ids;
}

} // namespace sim
