#pragma once

// One building as data: its drawing and scale, its storeys from the lowest up
// with the drawing layers of each, the landing stairwells between storeys,
// where the grid's trimming starts, the compass direction of the drawing, the
// survey of its radio senders, and its named walks with their waypoint
// sequences. SiteFile reads one from a site file.
//
// The program loads one site before anything reads the building: the storey
// heights, the survey, the walks and the drawing all answer from
// Site::current(). Asking before a site is loaded is an Exception, never an
// empty building.

#include "app/site/Fingerprint.h"
#include "app/site/StoreyPressure.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/PlatformStair.h"
#include "positioning/geo/BBox2.h"
#include "positioning/geo/GeoReference.h"
#include "positioning/geo/Line2.h"
#include "positioning/geo/Point2.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SiteStorey {
    std::string name;
    // floor height; a multiple of the grid spacing
    int height_cm = 0;
    std::string floorLayer;
    // empty: the storey has no such layer
    std::string waypointLayer;
    std::string stairsLayer;
    std::string halfwayWaypointLayer;
    // Heights from here up to the next storey's lowest_z_cm count to this
    // storey; the lowest storey reaches down without bound.
    int lowest_z_cm = 0;
    // Where the site file names the floor, waypoint, stairs and half-way
    // layer ("FILE:LINE:COLUMN"); empty for a layer it leaves out.
    std::array<std::string, 4> layerPlaces;
};

struct SiteFlight {
    Line2 start;
    Point2 run;
};

// Two parallel flights and a landing, built between every pair of
// consecutive storeys from `lowest` to `highest` (storey numbers).
struct SiteStairwell {
    std::string name;
    SiteFlight lowerFlight;
    BBox2 landing;
    SiteFlight upperFlight;
    int lowest = 0;
    int highest = 0;
    std::string place;

    PlatformStair platformStair(const std::string& origin) const;
};

// One access point or beacon of the survey.
struct SurveyRecord {
    enum class Kind { Wifi, Beacon };
    Kind kind = Kind::Wifi;
    std::string address;
    std::string label;
    double x_cm = 0;
    double y_cm = 0;
    // the given height, or the height of the given storey
    int z_cm = 0;
    double tx_dBm = 0;
    double pathLossExponent = 0;
    // The storey name the row gave its height with; empty where it gave z_cm.
    std::string storey;
    // where the record was read, for messages
    std::string origin;
};

// Where the plan lies on the Earth, and which storey a recording's floor id
// names. The plan's +x axis points to the site's azimuth_deg.
struct SiteGeoreference {
    // the latitude and longitude of the plan's origin (0, 0)
    GeoPoint origin;
    // floor id of a recording's reference points -> storey number
    std::map<int, int> storeyOfFloorId;
    // where the table is given, for messages
    std::string place;

    // The storey number of `floorId`, or -1 when the site does not name it.
    int storeyOfFloor(const int floorId) const {
        const auto it = storeyOfFloorId.find(floorId);
        return it == storeyOfFloorId.end() ? -1 : it->second;
    }
};

struct SiteWalk {
    std::string name;
    std::string runName;
    // relative to the working directory, like every path of a loaded site
    std::string folder;
    // Empty: the only ".csv" file of the folder.
    std::string logName;
    // the name in the site's sequences; empty when the walk gives its ids itself
    std::string sequence;
    std::vector<int> ids;
    std::string place;
};

struct Site {
    std::string name;
    // the site file it was read from, for messages
    std::string file;
    std::string drawing;
    double drawingScale_cm = 1;
    double azimuth_deg = 0;
    std::string surveyFile;
    // empty: the site has no fingerprints
    std::string fingerprintsFile;
    // empty: the site has no pressure reference
    std::string pressureFile;

    std::vector<SiteStorey> storeys;
    std::vector<SiteStairwell> stairwells;
    // Whether the drawing shows every way between storeys (its stairwells and
    // stairs layers), or the building has ways it does not show, anywhere a
    // walker can stand: then a method may let the barometer move the walker
    // between storeys.
    enum class Joins { Drawn, Unknown };
    Joins joins = Joins::Drawn;

    float startX_cm = 0;
    float startY_cm = 0;
    int startStorey = 0;
    std::string startPlace;

    std::vector<std::pair<std::string, std::vector<int>>> sequences;
    std::vector<SiteWalk> walks;
    std::vector<SurveyRecord> survey;
    std::vector<Fingerprint> fingerprints;
    // at most one row per storey, in the file's order
    std::vector<StoreyPressure> pressure;
    // none when the site file has no [georeference]
    std::optional<SiteGeoreference> georeference;
    // where each sequence is given, by name
    std::map<std::string, std::string> sequencePlaces;

    int numStoreys() const { return static_cast<int>(storeys.size()); }

    // The height of storey `nr`; out of range is an Exception naming the range.
    int height_cm(const int nr) const;

    // The storey a height counts to, by the storeys' lowest_z_cm.
    int storeyOf(const float z_cm) const { return storeyOf(storeys, z_cm); }

    // The storey rule of every site, for any list of storeys from the lowest
    // up: heights from a storey's lowest_z_cm up to the next one's count to
    // it, the lowest storey reaching down and the top storey up without bound.
    static int storeyOf(const std::vector<SiteStorey>& storeys, const double z_cm) {
        int nr = 0;
        for (size_t i = 1; i < storeys.size() && z_cm >= storeys[i].lowest_z_cm; ++i)
            nr = static_cast<int>(i);
        return nr;
    }

    // The heights that count to storey `nr` by that rule, [lower, upper),
    // infinite at the ends.
    static std::pair<double, double> heightsOf(const std::vector<SiteStorey>& storeys, const int nr);

    // The storey of that name, or -1.
    int storeyNamed(const std::string& storeyName) const;

    const std::vector<int>* findSequence(const std::string& sequenceName) const;

    const SiteWalk* findWalk(const std::string& walkName) const;

    // Why `needer` (a method key or the like) cannot run on this site, which
    // has no fingerprints: the site, its file, and how to learn them.
    std::string missingFingerprints(const std::string& needer) const;

    // Makes `site` the building of everything that reads one from now on.
    static void use(Site site);

    // Counts the sites loaded so far, so that what was built from one can
    // tell that another has taken its place.
    static std::uint64_t generation() { return counter(); }

    static bool loaded() { return slot() != nullptr; }

    // The loaded site; an Exception before any is loaded.
    static const Site& current() {
        const std::shared_ptr<const Site>& s = slot();
        if (!s) {
            throw Exception(
                "no site is loaded: the building (drawing, storeys, survey, walks) comes from a site "
                "file, which the program reads (--site FILE) before anything reads the building");
        }
        return *s;
    }

private:
    static std::uint64_t& counter() {
        static std::uint64_t n = 0;
        return n;
    }

    static std::shared_ptr<const Site>& slot() {
        static std::shared_ptr<const Site> s;
        return s;
    }
};
