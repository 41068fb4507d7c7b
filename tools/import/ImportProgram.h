#pragma once

// The orvel-import program as a function, so that its exit statuses can be
// tested: 0 on success, 1 when the log, the waypoint file or the output
// folder is unusable, 2 on a malformed command line. The report goes to
// `out`, messages to `err`.
//
// It converts one log of the sensor-logging app (AppLog.h) into a recording
// folder that orvel-eval replays with --data DIR:
//   <log name>.csv  the sensor log in the program's format
//   Steps2.txt      the steps from StepDetection, ms from the log's first record
//   Turns.txt       the turn samples from TurnDetection, every 200 ms
//   truth.csv       time_ms,x_cm,y_cm,z_cm of the reference points (log time)
//   reference.csv   marker,time_ms,latitude,longitude,floor,x_cm,y_cm
//   sequence.txt    with --waypoints or --site: the waypoint ids of the markers
// Plan positions come from the georeference (GeoReference.h), given on the
// command line or by the site's [georeference]. Without a site z is the
// floor id times the storey height and each marker is matched to a waypoint
// of a waypoint file; with a site the floor id names a storey, whose height
// z is, and the marker is matched to a waypoint of that storey in the site's
// drawing.

#include "positioning/geo/GeoReference.h"
#include "tools/common/CommandLine.h"
#include "tools/import/ImportError.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace logimport {

struct ImportOptions {
    bool help = false;
    bool version = false;
    // Lifts only the refusal to replace existing files; the log's own folder stays refused.
    bool force = false;
    bool strict = false;
    std::string log;
    std::string outDir;
    // Empty when no --georef was given; placement() then takes the first reference point, or with
    // a site the site's own origin.
    std::optional<GeoPoint> origin;
    // Degrees clockwise from north, so 90 points +x east. --georef sets it together with `origin`;
    // it is not used with a site.
    double xAzimuth_deg = 90.0;
    std::string waypoints;
    // the site whose frame, storeys and waypoints the walk is imported into
    std::string site;
    // Multiplied by the floor id when there is no site: floor 2 gives z = 800 cm, floor -1 gives
    // -400 cm.
    double storeyHeight_cm = 400.0;
    // Kept apart from the value because an explicit --storey-height 400 equals the default, and it
    // must still be refused beside --site.
    bool storeyHeightGiven = false;
    // Used only for the comparison printed by routeReport(); it changes none of the written files.
    double stepLength_m = 0.7;
};

class ImportProgram {
public:
    static constexpr const char* PROG = "orvel-import";
    // Limits how many malformed-line messages report() prints; the counts in its table still cover
    // every one.
    static constexpr size_t MAX_MALFORMED_SHOWN = 20;

    static std::string usage();

    // The options of the command line, each setting its part of `o`.
    static void define(toolcli::CommandLine& cl, ImportOptions& o);

    static ImportOptions parse(const std::vector<std::string>& args);

    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

} // namespace logimport
