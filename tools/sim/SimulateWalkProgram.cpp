/*
 * Runs the whole simulation from arguments to written files and turns failures into exit statuses.
 * run() parses the options, reads and checks the site, resolves the waypoint sequence, reads the
 * floors, builds the grid, simulates and writes. Each stage needs the results of the ones before
 * it. Work on the drawing goes through drawingStep(), which converts the different things thrown
 * there into errors that the handler in run() can print.
 */
#include "tools/sim/SimulateWalkProgram.h"

#include "app/Settings.h"
#include "app/Version.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/building/SiteDrawing.h"
#include "app/site/SiteFile.h"
#include "positioning/grid/Grid.h"
#include "positioning/misc/Log.h"
#include "tools/sim/RecordingFiles.h"
#include "tools/sim/SimCommandLine.h"
#include "tools/sim/SimError.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/WalkSimulator.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

namespace sim {

namespace {

// The drawing's readers throw strings and exceptions of several kinds;
// all of them become a SimError that names the drawing. A SiteError
// names its place itself.
template <typename F>
auto drawingStep(const std::string& drawing, const char* what, F&& f) {
    // Gives messages of the form: cannot read the building drawing 'FILE': reason.
    const std::string prefix = std::string(what) + " '" + drawing + "': ";
    try {
        return f();
    } catch (const SiteError&) {
        // This handler has to stay ahead of the general ones, which would otherwise wrap the error
        // in the drawing's prefix.
        throw;
    } catch (const std::exception& e) {
        throw SimError(prefix + e.what());
    } catch (const std::string& s) {
        throw SimError(prefix + s);
    } catch (const char* s) {
        throw SimError(prefix + s);
    } catch (...) {
        // The thrown value has no known type and so no text of its own; a general explanation
        // takes its place.
        throw SimError(prefix + "the drawing does not describe a building in the expected layer scheme");
    }
}

std::unique_ptr<Helper::VordaFloors> readDrawing(const Site& site, const std::string& drawing) {
    return drawingStep(drawing, "cannot read the building drawing", [&] {
        return std::make_unique<Helper::VordaFloors>(Helper::readFloors(site, drawing));
    });
}

void buildGrid(Grid<MyGridNode>& grid, const Helper::VordaFloors& floors, const Site& site,
               const std::uint64_t maxNodes, const std::string& drawing) {
    drawingStep(drawing, "cannot build the walkable grid of the drawing", [&] {
        Helper::buildSiteGrid(grid, floors, site, maxNodes);
        return 0;
    });
}

// Reads the site of --site (or the bundled one) and checks it against its
// drawing or the one of --drawing, which it then reads; the drawing's notes
// go to `err`.
Site readSite(const SimOptions& o, std::ostream& err) {
    const std::string file = o.site.value_or(SimOptions::DEFAULT_SITE);
    std::error_code ec;
    // Only the bundled default is tested here, because its relative path depends on the working
    // directory; the message therefore shows the absolute path that was tried. A file named with
    // --site goes straight to the reader. Passing `ec` keeps exists() from throwing, and a failed
    // lookup counts as not found.
    if (!o.site && !std::filesystem::exists(file, ec)) {
        throw SimError("cannot open the site file '" + file + "' (" +
                       std::filesystem::absolute(file, ec).string() +
                       "): run simulate_walk from the folder that holds measurements/, or give another with "
                       "--site FILE");
    }
    // The walks' folders are what the simulator makes.
    Site site = SiteFile::read(file, SiteFile::WalkFolders::MayBeMissing);
    const std::string drawing = o.drawing.value_or(site.drawing);
    drawingStep(drawing, "cannot read the building drawing", [&] {
        // The third argument tells the check whether the drawing is the site's own or came from
        // --drawing.
        SiteDrawing::check(site, drawing, !o.drawing, err);
        return 0;
    });
    return site;
}

void summary(std::ostream& out, const Recording& rec, const RecordingFiles::Written& w) {
    std::map<int, int> perType;
    // A type seen for the first time starts at zero, and the map lists the types in ascending
    // order.
    for (const LogRecord& r : rec.log) ++perType[r.type];
    // Needs at least one record. Timestamps are unsigned milliseconds in time order, so a first
    // and last record 61500 apart print as 61.5 s.
    out << "wrote " << w.log << ": " << rec.log.size() << " records over "
        << format("%.1f", (rec.log.back().ts - rec.log.front().ts) / 1000.0) << " s (per sensor type:";
    for (const auto& [type, n] : perType) out << " " << type << ": " << n;
    out << ")\nwrote " << w.steps << ": " << rec.steps.size() << " steps\nwrote " << w.turns << ": "
        << rec.turns.size() << " turn samples\nwrote " << w.truth << ": the true path\n";
}

} // namespace

int SimulateWalkProgram::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    SimOptions o;
    // Kept apart from the main try block so that a malformed command line ends with status 2, not
    // 1.
    try {
        o = SimCommandLine::parse(args);
    } catch (const UsageError& e) {
        err << PROG << ": " << e.what() << "\nTry '" << PROG << " --help' for more information.\n";
        return 2;
    }
    // Help is tested first, so it wins when --version is given too.
    if (o.help) {
        out << SimCommandLine::usage(PROG);
        return 0;
    }
    if (o.version) {
        out << ProgramVersion::line(PROG) << "\n";
        return 0;
    }

    try {
        // Stays in place until the end of the try block, covering the reading, the grid and the
        // simulation.
        const Log::To log(o.quiet ? nullptr : &err);
        const Site site = readSite(o, err);
        const std::string& drawing = site.drawing;
        // A sequence name can only be judged once the site is known, yet a bad one is still a
        // usage error; the inner handler returns 2 before the outer one could make it 1.
        try {
            o.forSite(site);
        } catch (const UsageError& e) {
            err << PROG << ": " << e.what() << "\nTry '" << PROG << " --help' for more information.\n";
            return 2;
        }
        const std::unique_ptr<Helper::VordaFloors> floors = readDrawing(site, drawing);
        // Checking the sequence against the floors comes before the folder is created and the grid
        // is built, so a bad waypoint costs little time and leaves no new folder behind.
        WalkSimulator<MyGridNode>::checkSequence(*floors, o.path);
        RecordingFiles::prepareFolder(o.outDir);
        Grid<MyGridNode> grid(MiscSettings::gridSize_cm);
        buildGrid(grid, *floors, site, o.maxGridNodes, drawing);

        const WalkSimulator<MyGridNode> simulator(grid, *floors, site);
        const Recording rec = simulator.simulate(o.path, o.cfg);
        // Writing starts only after the complete recording exists, so a failed simulation writes
        // none of the four files.
        const RecordingFiles::Written w = RecordingFiles::write(rec, o.outDir, o.names);
        if (!o.quiet) summary(out, rec, w);
    } catch (const std::exception& e) {
        err << PROG << ": error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace sim
