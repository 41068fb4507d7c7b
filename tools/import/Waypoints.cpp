/*
 * Parses a waypoint file line by line into a vector, giving up with an ImportError at the first
 * bad line, and finds the entry closest to a point on one floor. Both lookups share one linear
 * search and differ only in how they decide that a waypoint belongs to the floor. They return
 * pointers into the caller's vector, so it must outlive them and stay unchanged while they are in
 * use.
 */
#include "tools/import/Waypoints.h"

#include "Orvel/fs/BoundedRead.h"
#include "app/reader/NumberText.h"
#include "tools/common/CommandLine.h"
#include "tools/import/ImportError.h"

#include <cmath>
#include <limits>

namespace logimport {

namespace {

template <typename Keep>
const Waypoint* nearestWhere(const std::vector<Waypoint>& all, const double x_cm, const double y_cm,
                             double& dist_cm, Keep&& keep) {
    const Waypoint* best = nullptr;
    // Stays infinite when keep accepts nothing, so that a comparison with a distance limit fails
    // along with the null result.
    dist_cm = std::numeric_limits<double>::infinity();
    for (const Waypoint& w : all) {
        if (!keep(w)) continue;
        const double d = std::hypot(w.x_cm - x_cm, w.y_cm - y_cm);
        // Strictly less, so of two waypoints equally far away the earlier one in the vector wins.
        if (d < dist_cm) {
            dist_cm = d;
            best = &w;
        }
    }
    return best;
}

} // namespace

std::vector<Waypoint> Waypoints::read(const std::string& path) {
    Orvel::BoundedInput in(path, "waypoint file");
    if (!in.open(path)) throw ImportError(path + ": cannot open the waypoint file");
    std::vector<Waypoint> res;
    std::string text;
    uint64_t line = 0;
    bool header = false;
    while (in.getLine(text)) {
        // Counted before the skip below, so that comment and blank lines keep the reported numbers
        // in step with the file.
        ++line;
        if (text.empty() || text[0] == '#') continue;
        const std::string where = path + ":" + std::to_string(line) + ": ";
        if (!header) {
            if (text != "id,x_cm,y_cm,storey")
                throw ImportError(where + "expected the header line 'id,x_cm,y_cm,storey', found '" + text +
                                  "'");
            header = true;
            continue;
        }
        const std::vector<std::string> f = toolcli::splitCommas(text);
        if (f.size() != 4)
            throw ImportError(where + "expected 4 fields 'id,x_cm,y_cm,storey', found " +
                              std::to_string(f.size()));
        Waypoint w;
        w.line = line;
        w.origin = path + ":" + std::to_string(line);
        if (!NumberText::toInt(f[0], w.id) || w.id < 0)
            throw ImportError(where + "the id must be an unsigned whole number, found '" + f[0] + "'");
        float x = 0, y = 0;
        // The floats only check the text; the values kept are parsed again as double below, which
        // spares them the rounding to about seven digits.
        if (!NumberText::toFloat(f[1], x) || !NumberText::toFloat(f[2], y))
            throw ImportError(where + "x_cm and y_cm must be decimal numbers, found '" + f[1] + "' and '" +
                              f[2] + "'");
        w.x_cm = std::stod(f[1]);
        w.y_cm = std::stod(f[2]);
        w.storey = f[3];
        if (w.storey.empty()) throw ImportError(where + "the storey must not be empty");
        for (const Waypoint& o : res) {
            if (o.id == w.id)
                throw ImportError(where + "waypoint id " + f[0] + " is also on line " +
                                  std::to_string(o.line) + "; expected every id once");
        }
        res.push_back(w);
    }
    // A file of nothing but comments ends here, while a header without rows gives an empty vector.
    if (!header) throw ImportError(path + ": no header line 'id,x_cm,y_cm,storey'");
    return res;
}

// A storey text that does not parse as a whole number is on no floor.
bool Waypoints::onFloor(const Waypoint& w, const int floor) {
    int v = 0;
    return NumberText::toInt(w.storey, v) && v == floor;
}

const Waypoint* Waypoints::nearest(const std::vector<Waypoint>& all, const int floor, const double x_cm,
                                   const double y_cm, double& dist_cm) {
    return nearestWhere(all, x_cm, y_cm, dist_cm, [floor](const Waypoint& w) { return onFloor(w, floor); });
}

const Waypoint* Waypoints::nearest(const std::vector<Waypoint>& all, const std::string& storey,
                                   const double x_cm, const double y_cm, double& dist_cm) {
    // Compares the text itself, so storeys whose names are not numbers can match here.
    return nearestWhere(all, x_cm, y_cm, dist_cm,
                        [&storey](const Waypoint& w) { return w.storey == storey; });
}

} // namespace logimport
