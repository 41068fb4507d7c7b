/*
 * Turns one app log into a recording folder and compares the walk's detected steps and turns with
 * its reference points. The command line fills an ImportOptions, which convert carries through the
 * whole import: it reads the log, looks at the output folder, settles the plan frame and the
 * waypoints in a Placement, and goes through the reference points to build the text of the truth,
 * reference and sequence files. Steps and turn samples are then detected from the inertial
 * readings. Writing starts after these stages, so an error in one of them leaves the output folder
 * as it was, and the report comes last. Failures travel as exceptions.
 */
#include "tools/import/ImportProgram.h"

#include "Orvel/fs/BoundedRead.h"
#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/building/SiteDrawing.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/site/SiteFile.h"
#include "app/truth/OffGridTruth.h"
#include "app/truth/TimedPath.h"
#include "app/truth/WaypointReader.h"
#include "positioning/motion/StepDetection.h"
#include "positioning/motion/TurnDetection.h"
#include "tools/import/AppLog.h"
#include "tools/import/RouteCheck.h"
#include "tools/import/Waypoints.h"
#include "tools/sim/RecordingFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <sstream>

namespace logimport {

namespace {

// Sets origin and rotation together, so an origin that is present means the rotation was given
// too; placement and parse test the origin alone.
void georef(const std::string& v, ImportOptions& o) {
    const std::vector<std::string> f = toolcli::splitCommas(v);
    if (f.size() != 3)
        throw UsageError("--georef '" + v + "': expected LAT,LON,ROT_DEG, three numbers separated by commas");
    // The latitude range leaves out the poles, where "east" has no direction and a plan axis could
    // not be given a compass bearing.
    o.origin = GeoPoint{toolcli::number("--georef latitude", f[0], -89.9, 89.9),
                        toolcli::number("--georef longitude", f[1], -180, 180)};
    o.xAzimuth_deg = toolcli::number("--georef rotation", f[2], -360, 360);
}

// Joining as paths gives the same file whether or not dir ends in a separator. The names passed
// here are plain file names; an absolute one would replace dir altogether.
std::string join(const std::string& dir, const std::string& name) {
    return (std::filesystem::path(dir) / name).string();
}

// Refuses the log's own folder, and files of an earlier import unless --force.
void checkFolder(const ImportOptions& o, const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    // With an error_code these filesystem calls report a failure in ec instead of throwing, so a
    // folder that cannot be looked at does not end the import at this point.
    std::error_code ec;
    // Made absolute first because a bare "walk.txt" has an empty parent path; as an absolute path
    // its parent is the current folder. Resolving links and ".." lets two spellings of one folder
    // compare equal, and the weak form accepts an output folder that does not exist yet.
    const fs::path logDir = fs::weakly_canonical(fs::absolute(o.log).parent_path(), ec);
    const fs::path outDir = fs::weakly_canonical(fs::absolute(o.outDir), ec);
    if (!ec && logDir == outDir) {
        throw ImportError("--out '" + o.outDir + "' is the folder of the log '" + o.log +
                          "': expected another folder, the log's folder is never written to");
    }
    // An output path that does not exist passes.
    if (fs::exists(o.outDir, ec) && !fs::is_directory(o.outDir, ec))
        throw ImportError("--out '" + o.outDir + "' is a file: expected a folder");
    // --force lifts only the test for existing files below; the log's own folder and a plain file
    // as --out are refused with it too.
    if (o.force) return;
    for (const std::string& n : names) {
        if (fs::exists(join(o.outDir, n), ec)) {
            throw ImportError("'" + join(o.outDir, n) +
                              "' exists: expected a new or empty folder (give --force to replace an earlier "
                              "import)");
        }
    }
}

// Where the reference points go on the plan, and what they are matched to.
struct Placement {
    // Converts a reference point's latitude and longitude to plan centimetres, and supplies the
    // origin and axis directions the report prints.
    GeoReference geo;
    // how the report names the frame's source
    std::string frameFrom;
    // with --site: the site, its georeference present
    std::optional<Site> site;
    // Kept apart from waypoints being empty: a site whose storeys have no waypoints still matches,
    // so its first reference point ends the import instead of the sequence being silently left
    // out.
    bool matching = false;
    // With a site they stand storey by storey, sorted by id within each; otherwise in the order
    // Waypoints::read returns them.
    std::vector<Waypoint> waypoints;
    // how messages name the waypoints' source
    std::string waypointSource;
};

// The site's frame and the waypoints of every storey's waypoint layer;
// the site must be whole (its drawing checked), its survey need not exist.
Placement sitePlacement(const ImportOptions& o) {
    Site site = SiteFile::read(o.site, SiteFile::WalkFolders::MayBeMissing, SiteFile::Survey::LeftOut);
    // Later code dereferences the georeference without asking again: the Placement below, the
    // floor lookup in convert and floorIds all rely on this test.
    if (!site.georeference)
        throw ImportError(o.site +
                          ": no [georeference]; expected the latitude and longitude of the plan's origin "
                          "to place the log's reference points (docs/sites.md)");
    // A copy, so the name stays usable on its own while the site is moved into the Placement at
    // the end.
    const std::string drawing = site.drawing;
    SiteDrawing::check(site, drawing);
    // The values follow the order of Placement's fields: frame, its source, site, matching,
    // waypoints, their source. A field inserted or moved there has to be carried over here and in
    // placement. The site stays empty until the storeys have been read.
    Placement p{GeoReference(site.georeference->origin, site.azimuth_deg),
                " (the site " + o.site + ")",
                std::nullopt,
                true,
                {},
                "the drawing '" + drawing + "' of the site " + o.site};
    for (const SiteStorey& st : site.storeys) {
        // A storey without a waypoint layer is no error in itself; only a reference point on that
        // storey ends the import, as it finds no waypoint there.
        if (st.waypointLayer.empty()) continue;
        const WaypointReader layer(drawing, st.waypointLayer, site.drawingScale_cm);
        std::vector<Waypoint> onStorey;
        for (const auto& [id, pos] : layer.getWaypoints()) {
            Waypoint w;
            w.id = id;
            w.x_cm = pos.x;
            w.y_cm = pos.y;
            w.storey = st.name;
            w.origin = "layer '" + st.waypointLayer + "' of " + p.waypointSource;
            onStorey.push_back(w);
        }
        // the layer's order is a hash map's; ids make ties between equally near waypoints repeatable
        std::sort(onStorey.begin(), onStorey.end(),
                  [](const Waypoint& a, const Waypoint& b) { return a.id < b.id; });
        // Sorted per storey before being appended, so the storeys keep the site's order and an id
        // used on two storeys stays two separate waypoints, told apart by the storey name.
        p.waypoints.insert(p.waypoints.end(), onStorey.begin(), onStorey.end());
    }
    // Moved last: the loop above holds references into the site's storeys.
    p.site = std::move(site);
    return p;
}

// Picks the source of the frame: the site, else the --georef origin, else the log's first
// reference point. In the last case the rotation still has its default of 90 degrees, hence "+x
// east" in the report. The waypoints of a file are matched in whichever of these frames results.
Placement placement(const ImportOptions& o, const AppLogImport& log) {
    if (!o.site.empty()) return sitePlacement(o);
    // AppLog::read refuses a log without reference points.
    const GeoPoint origin =
        o.origin ? *o.origin
                 : GeoPoint{log.references.front().latitude_deg, log.references.front().longitude_deg};
    Placement p{GeoReference(origin, o.xAzimuth_deg),
                o.origin ? "" : " (no --georef: the first reference point, +x east)",
                std::nullopt,
                false,
                {},
                o.waypoints};
    if (!o.waypoints.empty()) {
        p.matching = true;
        p.waypoints = Waypoints::read(o.waypoints);
    }
    return p;
}

// Lists the floor ids a site knows for an error message, such as "0 = 'Ground', 1 = 'Upper'", or
// "none" for an empty table. The table maps an id to an index into the site's storeys. The site
// must have its georeference.
std::string floorIds(const Site& site) {
    std::string ids;
    for (const auto& [id, nr] : site.georeference->storeyOfFloorId)
        ids += (ids.empty() ? "" : ", ") + std::to_string(id) + " = '" +
               site.storeys[static_cast<size_t>(nr)].name + "'";
    return ids.empty() ? "none" : ids;
}

// Tells on `err` where the truth of the walk `log` first lies off the
// walkable grid of `site`, as the replay would score it.
void warnOffGrid(std::ostream& err, const std::string& log, const Site& site, const TimedPath& truth) {
    // Declared outside the try block because the check after it needs the finished grid.
    Grid<MyGridNode> grid(MiscSettings::gridSize_cm);
    try {
        // The grid's construction log goes to standard output, where the report is.
        struct Muted {
            // A stream without a buffer goes into the bad state and drops what is written to it.
            // Putting the buffer back also clears that state, so later output appears again. The
            // destructor does this when building throws as well, before the handler below runs.
            std::streambuf* kept = std::cout.rdbuf(nullptr);
            ~Muted() { std::cout.rdbuf(kept); }
        } muted;
        Helper::buildSiteGrid(grid, Helper::readFloors(site, site.drawing), site);
    } catch (const std::exception& e) {
        // A site may be imported into before its drawing is a building the replay can use.
        err << "warning: the truth of " << log << " is not checked against the walkable grid of the site "
            << site.file << ", which cannot be built: " << e.what() << "\n";
        // Only the check is given up. Neither this warning nor the one below stops the import.
        return;
    }
    if (const std::optional<OffGridTruth> off = OffGridTruth::first(grid, truth))
        err << "warning: " << off->describe(log) << "\n";
}

// Malformed lines go to err and the summary to out, so the summary can be redirected on its own.
// It says what was written, so it has to run after the files are saved.
void report(std::ostream& out, std::ostream& err, const ImportOptions& o, const AppLogImport& log,
            const sim::Recording& rec, const Placement& where) {
    const GeoReference& geo = where.geo;
    for (size_t i = 0; i < log.malformed.size() && i < ImportProgram::MAX_MALFORMED_SHOWN; ++i)
        err << log.malformed[i] << "\n";
    // With 23 malformed lines and a limit of 20, the first 20 are shown, followed by "... and 3
    // more malformed lines, skipped".
    if (log.malformed.size() > ImportProgram::MAX_MALFORMED_SHOWN)
        err << "... and " << log.malformed.size() - ImportProgram::MAX_MALFORMED_SHOWN
            << " more malformed lines, skipped\n";

    out << "read " << log.file << ": " << log.lines << " lines (" << log.headerLines << " header, "
        << log.blankLines << " blank)\n";
    out << sim::format("%-6s %8s %10s %8s\n", "type", "read", "converted", "skipped");
    // The counts are a map, so the rows come sorted by type, and lines that are no record, kept
    // under the empty name, come first with a blank type.
    for (const auto& [type, c] : log.counts) {
        // The casts match %llu: uint64_t is unsigned long on some platforms, and a differing
        // argument type is undefined behaviour in a printf-style call.
        out << sim::format("%-6s %8llu %10llu %8llu", type.c_str(), static_cast<unsigned long long>(c.read),
                           static_cast<unsigned long long>(c.converted),
                           static_cast<unsigned long long>(c.skippedTotal()));
        std::string why;
        for (const auto& [reason, n] : c.skipped)
            why += (why.empty() ? "" : "; ") + std::to_string(n) + " " + reason;
        out << (why.empty() ? "" : "  (" + why + ")") << "\n";
    }
    out << "WiFi scans: " << log.wifiScans << "; reference points: " << log.references.size()
        << "; times raised to keep the log in time order: " << log.timesRaised << "\n";
    // The +y axis lies a quarter turn counter-clockwise from +x, which is 90 degrees less on a
    // compass: with +x at 90 (east), +y is at 0 (north).
    out << sim::format(
        "plan frame: origin %.8f, %.8f, +x towards %.3f degrees from north, +y towards %.3f%s\n",
        geo.getOrigin().latitude_deg, geo.getOrigin().longitude_deg, geo.getXAzimuth_deg(),
        AppLog::wrap360(geo.getXAzimuth_deg() - 90.0), where.frameFrom.c_str());
    out << "wrote " << o.outDir << ": " << rec.log.size() << " records, " << rec.steps.size() << " steps, "
        << rec.turns.size() << " turn samples\n";
}

// The percentage tells how far steps times step length overshoots the route: 150 steps of 0.7 m
// make 105 m, on a route of 100 m that is +5.0 %, and 0.667 m per step would match. A route of
// length 0, as with a single reference point, prints 0 instead of dividing by it.
void routeReport(std::ostream& out, const ImportOptions& o, const RouteCheckResult& r) {
    out << sim::format("route between the reference points: %.1f m; %zu steps x %.2f m = %.1f m (%+.1f %%); "
                       "%.3f m per step would match\n",
                       r.route_m, r.steps, o.stepLength_m, r.steps * o.stepLength_m,
                       r.route_m > 0 ? 100.0 * (r.steps * o.stepLength_m / r.route_m - 1.0) : 0.0,
                       r.matchingStepLength_m());
    out << sim::format(
        "turns between the route's legs: %zu, route %.1f degrees (%.1f turned), detected %.1f; "
        "drift %+.1f degrees, %+.2f per minute\n",
        r.routeTurn_deg.size(), r.routeTurnSum_deg, r.absRouteTurn_deg, r.detectedTurnSum_deg, r.drift_deg,
        r.driftPerMinute_deg);
}

void convert(const ImportOptions& o, std::ostream& out, std::ostream& err) {
    Orvel::BoundedInput bounded(o.log, "log");
    std::error_code ec;
    // Asked before opening, because on some systems a folder can be opened like a file and fails
    // only at the first read, with a less telling message.
    if (std::filesystem::is_directory(o.log, ec))
        throw ImportError("'" + o.log + "' is a folder: expected a log file");
    if (!bounded.open(o.log))
        throw ImportError("cannot open the log '" + o.log + "': " + std::strerror(errno));
    // A bound the log breaks reaches the caller as it is, not as a stream state.
    std::istream in(&bounded);
    // A stream catches what its buffer throws and merely sets badbit; with badbit in the exception
    // mask it passes the buffer's own exception on. Without this line a log cut short by a bound
    // would look like one that simply ended.
    in.exceptions(std::ios::badbit);
    const AppLogImport log = AppLog::read(in, o.log, o.strict);

    // "walk.txt" becomes "walk.csv". A log already called "walk.csv" keeps its name, which is one
    // reason its own folder is refused for output.
    const std::string logName = std::filesystem::path(o.log).stem().string() + ".csv";
    std::vector<std::string> names = {logName, "Steps2.txt", "Turns.txt", "truth.csv", "reference.csv"};
    // The same condition under which placement turns matching on. The two must stay in step, or
    // sequence.txt would be written without having been looked for in the folder.
    if (!o.waypoints.empty() || !o.site.empty()) names.push_back("sequence.txt");
    checkFolder(o, names);

    const Placement where = placement(o, log);
    const GeoReference& geo = where.geo;

    // plan positions, and with waypoints the sequence
    std::string truth = "time_ms,x_cm,y_cm,z_cm\n";
    std::string reference = "marker,time_ms,latitude,longitude,floor,x_cm,y_cm\n";
    std::string sequence;
    std::vector<RoutePoint> route;
    TimedPath truthPath;
    for (const ReferencePoint& p : log.references) {
        double x = 0, y = 0;
        geo.toPlan_cm({p.latitude_deg, p.longitude_deg}, x, y);
        // Prefix of the errors below, built while the position is at hand, for instance
        // "walk.txt:812: reference point 3 at (1250, -40) cm on floor 1".
        const std::string at = log.file + ":" + std::to_string(p.line) + ": reference point " +
                               std::to_string(p.counter) +
                               sim::format(" at (%.0f, %.0f) cm on floor %d", x, y, p.floor);
        // Without a site, floor 2 at the default 400 cm gives 800, and floor -1 gives -400.
        double z = p.floor * o.storeyHeight_cm;
        std::string storey;
        if (where.site) {
            const int nr = where.site->georeference->storeyOfFloor(p.floor);
            // A negative index means the site does not know this floor id. It has to be caught
            // before the casts below, which would turn it into a huge index.
            if (nr < 0)
                throw ImportError(at + ": the site " + o.site + " has no storey for floor id " +
                                  std::to_string(p.floor) + "; expected one of its georeference.floor_ids (" +
                                  floorIds(*where.site) + ")");
            z = where.site->storeys[static_cast<size_t>(nr)].height_cm;
            storey = where.site->storeys[static_cast<size_t>(nr)].name;
        }
        truth += sim::format("%llu,%.1f,%.1f,%.1f\n", static_cast<unsigned long long>(p.ts), x, y, z);
        // Latitude and longitude are copied as the log spells them, so no digits are lost to
        // formatting.
        reference += std::to_string(p.counter) + "," + std::to_string(p.ts) + "," + p.latitudeText + "," +
                     p.longitudeText + "," + std::to_string(p.floor) + sim::format(",%.1f,%.1f\n", x, y);
        // Route times count from the log's first record, while the truth keeps log time. The
        // difference is taken in unsigned integers, so it relies on the log being in time order: a
        // marker earlier than the first record would wrap around to a huge time.
        route.push_back({static_cast<double>(p.ts - log.log.front().ts), x, y});
        truthPath.add(static_cast<double>(p.ts),
                      Point3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
        // Without waypoints the positions are all that is recorded, and the sequence stays empty.
        if (!where.matching) continue;
        double d = 0;
        // A site's waypoints are searched by storey name, those of a file by floor number. The
        // distance d counts only if a waypoint was found, so the null test comes first below.
        const Waypoint* w = where.site ? Waypoints::nearest(where.waypoints, storey, x, y, d)
                                       : Waypoints::nearest(where.waypoints, p.floor, x, y, d);
        const std::string of = where.site ? "of its storey '" + storey + "'" : "of its floor";
        // A point exactly at the limit still matches.
        if (w == nullptr || d > Waypoints::MAX_MATCH_cm) {
            throw ImportError(at +
                              (w == nullptr
                                   ? " has no waypoint " + of + " in " + where.waypointSource
                                   : " is " + sim::format("%.0f", d) + " cm from the nearest waypoint " + of +
                                         ", " + std::to_string(w->id) +
                                         sim::format(" at (%.0f, %.0f) cm", w->x_cm, w->y_cm) + " (" +
                                         w->origin + ")") +
                              sim::format("; expected a waypoint within %.0f cm", Waypoints::MAX_MATCH_cm));
        }
        // Ids follow the order of the markers, and a waypoint visited twice is listed twice, so
        // the sequence has one entry per reference point.
        sequence += (sequence.empty() ? "" : ",") + std::to_string(w->id);
    }

    if (where.site) warnOffGrid(err, o.log, *where.site, truthPath);

    // steps and turns count from the log's first record
    const double t0 = static_cast<double>(log.log.front().ts);
    const double end = static_cast<double>(log.log.back().ts);
    sim::Recording rec;
    rec.log = log.log;
    // Steps later than the log's last record are left out; the rest are moved to the log's start
    // and rounded to whole milliseconds.
    for (const double t : StepDetection::detect(log.acc))
        if (t - t0 <= end - t0) rec.steps.push_back(std::round(t - t0));
    for (const TurnDetectionSample& s : TurnDetection::detect(log.acc, log.gyro, t0, end)) {
        // The replay refuses such a sample; it comes from gyroscope readings
        // far apart in time or far beyond what a phone measures.
        if (!(std::abs(s.deltaHeading_deg) < SensorReaderTurn::MAX_SAMPLE_deg)) {
            // Because the comparison is negated, a NaN turn ends up here too: every ordered
            // comparison with NaN is false.
            throw ImportError(o.log + ": the gyroscope readings turn by " +
                              sim::format("%.1f", s.deltaHeading_deg) + " degrees in the turn sample at " +
                              sim::format("%.0f", s.t_ms) +
                              " ms of the log; expected less than a whole turn per sample (GYRO readings "
                              "within a phone's range, some milliseconds apart)");
        }
        // Unlike the steps, no t0 is subtracted: the detection was given t0, and its sample times
        // already count from there.
        rec.turns.push_back({std::round(s.t_ms), s.deltaHeading_deg, s.deltaMotion_deg});
    }

    // These three names also stand in the list given to checkFolder; a file added here belongs
    // there as well, or an earlier one would be overwritten without --force.
    sim::RecordingFiles::write(rec, o.outDir, {logName, "Steps2.txt", "Turns.txt"});
    sim::RecordingFiles::save(join(o.outDir, "truth.csv"), truth);
    sim::RecordingFiles::save(join(o.outDir, "reference.csv"), reference);
    if (where.matching) sim::RecordingFiles::save(join(o.outDir, "sequence.txt"), sequence + "\n");

    report(out, err, o, log, rec, where);
    // Without accelerometer readings there is no heading, whatever the gyroscope read.
    const std::vector<double> heading = TurnDetection::heading_deg(log.acc, log.gyro);
    // RouteCheck reads one heading for each time in this list, so it stays empty when there are no
    // headings; filled regardless, it would lead to reads past the end of the heading vector.
    std::vector<double> headingT;
    if (!heading.empty())
        for (const InertialSample& g : log.gyro) headingT.push_back(g.t_ms - t0);
    // Route, steps and heading times are all in milliseconds from the first record here, the
    // common clock the check needs.
    routeReport(out, o, RouteCheck::check(route, rec.steps, headingT, heading));
}

} // namespace

// The defaults 400 and 0.7 and the matching distance of 1 m are typed into the text. They do not
// follow ImportOptions or Waypoints::MAX_MATCH_cm when those change.
std::string ImportProgram::usage() {
    return std::string("Usage: ") + PROG +
           " LOG --out DIR [OPTION]...\n"
           "Converts a log of the Android sensor-logging app of the IPIN competitions into a\n"
           "recording folder that orvel-eval replays with --data DIR: the sensor log, the step\n"
           "and turn files detected from its accelerometer and gyroscope, truth.csv and\n"
           "reference.csv from its reference points (POSI), and with --waypoints or --site\n"
           "sequence.txt.\n"
           "\n"
           "  -o, --out DIR             the recording folder (created; not the log's folder)\n"
           "      --site FILE           the site the walk is in: its [georeference] places the\n"
           "                            plan, the floor id of a reference point names a storey\n"
           "                            (its height is z) and each point is the waypoint of\n"
           "                            that storey in the site's drawing within 1 m\n"
           "      --georef LAT,LON,ROT  without --site: plan origin (degrees) and compass\n"
           "                            direction of the plan's +x axis (degrees clockwise\n"
           "                            from north); default: the first reference point, +x east\n"
           "      --waypoints FILE      without --site: CSV 'id,x_cm,y_cm,storey'; each\n"
           "                            reference point is the waypoint of its floor within 1 m\n"
           "      --storey-height CM    without --site: z of floor f in truth.csv is f x CM\n"
           "                            (default 400)\n"
           "      --step-length M       step length of the report's route check (default 0.7)\n"
           "      --strict              a malformed line ends the import (default: skipped\n"
           "                            and reported)\n"
           "      --force               overwrite the files of an earlier import in DIR\n"
           "  -h, --help                this text\n"
           "      --version             the program's name and version\n"
           "\n"
           "Exit status: 0 on success, 1 when the log, the waypoints or the folder cannot be\n"
           "used, 2 on a bad command line.\n";
}

// The handlers keep a reference to o, so it has to outlive every parse done with cl.
void ImportProgram::define(toolcli::CommandLine& cl, ImportOptions& o) {
    cl.flag("-h,--help", [&o] { o.help = true; });
    cl.flag("--version", [&o] { o.version = true; });
    cl.flag("--force", [&o] { o.force = true; });
    cl.flag("--strict", [&o] { o.strict = true; });
    cl.option("-o,--out", [&o](const std::string& v) {
        if (v.empty()) throw UsageError("--out needs a non-empty folder");
        o.outDir = v;
    });
    cl.option("--georef", [&o](const std::string& v) { georef(v, o); });
    cl.option("--waypoints", [&o](const std::string& v) {
        if (v.empty()) throw UsageError("--waypoints needs a non-empty file name");
        o.waypoints = v;
    });
    cl.option("--site", [&o](const std::string& v) {
        if (v.empty()) throw UsageError("option '--site' needs a non-empty value");
        o.site = v;
    });
    cl.option("--storey-height", [&o](const std::string& v) {
        o.storeyHeight_cm = toolcli::number("--storey-height", v, 0, 10000);
        // Remembered separately because the value cannot tell: "--storey-height 400" equals the
        // default, yet must still be refused together with --site.
        o.storeyHeightGiven = true;
    });
    cl.option("--step-length",
              [&o](const std::string& v) { o.stepLength_m = toolcli::number("--step-length", v, 0.1, 2.0); });
    cl.arguments([&o](const std::string& v) {
        // An empty name has to be refused first, since an empty o.log stands for "no log given
        // yet" in the next test and in parse.
        if (v.empty()) throw UsageError("an empty argument: expected the name of the app's log file");
        if (!o.log.empty())
            throw UsageError("unexpected argument '" + v + "': one log is converted at a time");
        o.log = v;
    });
}

// Checks that involve several options wait until all are read, so the order on the command line
// does not matter.
ImportOptions ImportProgram::parse(const std::vector<std::string>& args) {
    ImportOptions o;
    toolcli::CommandLine cl(PROG);
    define(cl, o);
    cl.parse(args);
    // --help and --version work alone, without a log or an output folder.
    if (!o.help && !o.version) {
        if (o.log.empty()) throw UsageError("missing LOG: the app's log file to convert");
        if (o.outDir.empty()) throw UsageError("missing --out: the recording folder to write");
        if (!o.site.empty() && (o.origin || !o.waypoints.empty() || o.storeyHeightGiven))
            throw UsageError("--site gives the georeference, the waypoints and the storey heights; "
                             "expected no --georef, --waypoints or --storey-height with it");
    }
    return o;
}

// Parsing and converting are handed over as callbacks; neither returns a status, they signal
// failure by throwing.
int ImportProgram::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return toolcli::run(PROG, args, usage(), out, err, parse,
                        [&](const ImportOptions& o) { convert(o, out, err); });
}

} // namespace logimport
