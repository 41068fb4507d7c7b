/*
 * Runs the orvel-eval command line. The entry point parses the options and then prints a text,
 * hands over to the experiment commands, or reads the site and the method and replays one
 * recording through the filter. The order matters: the site comes before the method, which takes
 * its azimuth from the site unless it sets one, and the options are fitted to the site before
 * anything uses them. The replay checks its inputs and outputs before it builds the grid, then
 * passes each update to a list of listeners that write and check the output. Failures travel as
 * exceptions to the entry point, which turns them into a message and an exit status.
 */
#include "app/program/EvalProgram.h"

#include "Orvel/Exception.h"
#include "Orvel/fs/File.h"
#include "Orvel/os/Process.h"
#include "Orvel/os/ProcessException.h"
#include "app/Settings.h"
#include "app/Version.h"
#include "app/building/SiteDrawing.h"
#include "app/cli/Options.h"
#include "app/eval/ReplayProgress.h"
#include "app/eval/RunPlot.h"
#include "app/eval/RunReport.h"
#include "app/eval/RunSummaryJson.h"
#include "app/eval/WatchedOutput.h"
#include "app/experiment/ExperimentProgram.h"
#include "app/method/MethodFile.h"
#include "app/output/Interruption.h"
#include "app/output/RunFiles.h"
#include "app/reader/RecordingFile.h"
#include "app/reader/RecordingFiles.h"
#include "app/run/Run.h"
#include "app/site/SiteFile.h"
#include "app/truth/OffGridTruth.h"
#include "app/truth/TruthChoice.h"
#include "positioning/Exception.h"
#include "positioning/misc/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names the output both in the refusal before the run and in the check of the running output, so
// the two messages agree.
constexpr const char* STATISTICS = "the statistics";

// Standard output closed when the program started; /dev/null stands in
// for it now, so that a write would pass unnoticed.
void requireOpen(const bool stdoutOpen, const std::string& what) {
    if (!stdoutOpen) {
        // EBADF is named directly because errno says nothing here: the descriptor is open again by
        // now, and no call has failed.
        throw Exception("cannot write " + what + " to standard output: " + std::strerror(EBADF) +
                        " (standard output is closed)");
    }
}

// Writes `text`, which is `what`, to standard output; status 0 once it is all written.
int printed(const bool stdoutOpen, const std::string& what, const std::string& text) {
    requireOpen(stdoutOpen, what);
    WatchedOutput out(std::cout, what + " to standard output");
    std::cout << text;
    // The text may still sit in the stream's buffer, so a full disk may show only at this flush.
    // Without it, status 0 could be returned for text that never arrived.
    out.flushAndCheck();
    return 0;
}

// An empty origin for this key means that the method leaves the azimuth open. loadMethod and
// labelled both decide by that, so they must ask for the same key.
constexpr const char* AZIMUTH_KEY = "heading.building_azimuth_deg";

// The method file of --method, or the defined evaluation, with every
// --set applied in turn; the building's azimuth is the site's unless the
// method sets it.
LoadedMethod loadMethod(const Options& o, const Site& site) {
    LoadedMethod method = o.method ? MethodFile::read(*o.method) : LoadedMethod{};
    for (const MethodSetting& s : o.sets) MethodFile::apply(method, s);
    // Only the value is filled in; no origin is recorded, because labelled needs the empty origin
    // to tell the site's azimuth from one the method sets. This has to follow the settings, any of
    // which may set the azimuth.
    if (method.originOf(AZIMUTH_KEY).empty()) method.method.heading.building_azimuth_deg = site.azimuth_deg;
    // Comes last, so --threads wins over the method file and over --set filter.threads. The origin
    // is entered by hand since this value does not pass through MethodFile::apply.
    if (o.threads) {
        method.method.filter.threads = *o.threads;
        method.origins["filter.threads"] = "--threads";
    }
    return method;
}

// The method as it is named and hashed, not as it is run. With a site azimuth of 30 that the
// method does not set, the copy goes back to the default of Method(); a method that sets 30 itself
// keeps 30. The caller's method is untouched and still runs with the real azimuth.
Method labelled(const LoadedMethod& method) {
    Method m = method.method;
    if (method.originOf(AZIMUTH_KEY).empty())
        m.heading.building_azimuth_deg = Method().heading.building_azimuth_deg;
    return m;
}

// The method's name and hash. The hash covers what the method sets: an
// azimuth taken from the site is the building's, so the same method keeps
// its hash on every site.
std::string label(const LoadedMethod& method) {
    return MethodFile::label(labelled(method));
}

// The name of a run whose recording the command line gives: after its
// log (--log FILE, or the folder of --data), with the step and turn files
// given beside it; a walk of the site keeps its name while only its
// sequence is given.
std::string runName(const Options& o, const SiteWalk& walk) {
    // --log takes precedence over --data in the name, as it does when the log file is chosen in
    // run.
    std::string name = o.log ? "recording " + *o.log : o.data ? "recording in " + *o.data : walk.runName;
    std::string with;
    if (o.steps) with = "the steps of " + *o.steps;
    // With --log a.csv, --steps s.csv and --turns t.csv the name becomes "recording a.csv with the
    // steps of s.csv and the turns of t.csv"; the "and" appears only when both files are given.
    if (o.turns) with += (with.empty() ? "" : " and ") + ("the turns of " + *o.turns);
    return with.empty() ? name : name + " with " + with;
}

// Looks at the environment only and opens no connection. A variable that is set but empty counts
// as no display.
bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// A file that the run will read; a missing one is named with the option
// that replaces it. `bundled`: the path is the program's own default.
void requireFile(const std::string& path, const char* what, const bool bundled, const char* option) {
    struct stat st;
    // Directories are refused first because opening one for reading can succeed, and the failure
    // would then show only later. A failing stat is not reported here; the open below fails as
    // well and supplies the reason.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw Exception(std::string("the ") + what + " '" + path +
                        "' is a directory, expected a file; give another with " + option);
    }
    // Opening a FIFO to try it would take it from its writer: the reader opens it once.
    if (RecordingFile::isReadOnce(path) || std::ifstream(path).is_open()) return;
    // Copied at once, since the calls that build the message may change errno.
    const std::string reason = std::strerror(errno);
    const std::string abs = Orvel::File(path).getAbsolutePath();
    throw Exception(std::string("cannot open the ") + what + " '" + path + "'" +
                    (abs != path ? " (" + abs + ")" : "") + " for reading: " + reason + "; " +
                    (bundled ? "run the program from the folder that holds measurements/, or " : "") +
                    "give another with " + option);
}

double seconds(const std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

int run(const Options& o, const Site& site, const LoadedMethod& method) {
    // t0 to t1 covers the checks and the building of the run, t1 to t2 the replay with its hold.
    // The printed summary and the JSON summary report the same two spans.
    const auto t0 = std::chrono::steady_clock::now();
    const PipeSignalAsError pipeSignal;
    WatchedOutput stdoutCheck(std::cout, std::string(STATISTICS) + " to standard output", true);
    const Log::To log(o.quiet ? nullptr : LogOutput);

    // A missing display switches the view off instead of failing. This is settled before the
    // gnuplot check, so a machine with neither display nor gnuplot can still run as long as no
    // plot is asked for.
    bool headless = o.headless;
    if (!headless && !hasDisplay()) {
        if (!o.quiet)
            std::cerr << "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless"
                      << std::endl;
        headless = true;
    }

    const Method::Filter& filter = method.method.filter;
    if (!o.quiet && filter.threads != 1 && filter.random == Method::Filter::Random::Engines) {
        std::cerr << "note: filter.random = \"engines\" draws the motion in one sequence, so the "
                     "particles walk on one thread and only the evaluation and the resampling use "
                     "the others; --set filter.random=per_particle walks them on every thread"
                  << std::endl;
    }

    // Gnuplot serves the live view and the plot file. With --plot it is needed even when headless,
    // so the message then leaves out the advice to use --headless.
    if (!headless || o.plot) {
        if (!Orvel::Process::isExecutable(o.gnuplot)) {
            throw Orvel::ProcessException("gnuplot not found or not executable: " + o.gnuplot +
                                          " (give another with --gnuplot PATH" +
                                          (o.plot ? "" : ", or run without the view with --headless") + ")");
        }
    }
    // Refused now rather than after the replay.
    if (o.plot) RunPlot::checkFileName(*o.plot);

    // Without a walk there is no folder and no waypoint sequence to fall back on, so both must be
    // given; --log does not stand in for --data here.
    if (site.walks.empty() && !(o.data && o.sequence)) {
        throw Exception("the site '" + site.name + "' (" + site.file +
                        ") has no walks ([[walks]]); give a recording with --data DIR and its waypoint "
                        "sequence with --sequence IDS, or add the walk to the site");
    }
    const SiteWalk fallback{"", "", "", "", "", {}, ""};
    // The dereference relies on a non-empty data set name being one of the site's walks, so main
    // must have called forSite on the options before.
    const SiteWalk& walk = o.dataset.empty() ? fallback : *site.findWalk(o.dataset);

    // The data-set method opens the bundled walk's files itself; they are
    // checked here too, so that a missing one is told before the grid is built.
    RecordingFiles files;
    if (!o.customizesRecording()) {
        files = RecordingFiles::inFolder(walk.folder, walk.logName);
    } else {
        const std::string folder = o.data.value_or(walk.folder);
        if (o.log) {
            files.log = *o.log;
        } else {
            // The walk's log name holds only in the walk's own folder. With --data, or for a walk
            // that names no log, the folder is searched instead.
            const bool ownLog = !o.data && !walk.logName.empty();
            files.log = RecordingFiles::join(folder, ownLog ? walk.logName : RecordingFiles::findLog(folder));
        }
        // --log does not move the folder: with --log x.csv alone, the steps and turns still come
        // from the walk's folder.
        files.steps = o.steps.value_or(RecordingFiles::join(folder, RecordingFiles::STEP_FILE));
        files.turns = o.turns.value_or(RecordingFiles::join(folder, RecordingFiles::TURN_FILE));
    }
    requireFile(files.log, "sensor log", !o.log && !o.data, "--data DIR or --log FILE");
    requireFile(files.steps, "step file", !o.steps && !o.data, "--data DIR or --steps FILE");
    requireFile(files.turns, "turn file", !o.turns && !o.data, "--data DIR or --turns FILE");

    // Needs the final log path, so it has to follow the choice of the files above.
    const TruthChoice truthChoice = TruthChoice::from(o.truth, files.log);

    // Every path is entered before the one check, and the check runs before the CSV file is
    // opened, because opening it empties whatever stands at that path, an input included.
    RunFiles runFiles;
    const auto origin = [&](const std::optional<std::string>& own, const std::string& option) {
        if (own) return "given with " + option;
        return o.data ? std::string("in the folder of --data")
                      : "of the bundled walk " + walk.name + ", --dataset";
    };
    runFiles.addInput("site file", site.file, o.site ? "given with --site" : "the default of --site");
    runFiles.addInput("survey file", site.surveyFile, "of the site, --site");
    if (!site.fingerprintsFile.empty())
        runFiles.addInput("fingerprint file", site.fingerprintsFile, "of the site, --site");
    runFiles.addInput("building drawing", site.drawing,
                      o.floorplan ? "given with --floorplan" : "the default of --floorplan");
    runFiles.addInput("sensor log", files.log, origin(o.log, "--log"));
    runFiles.addInput("step file", files.steps, origin(o.steps, "--steps"));
    runFiles.addInput("turn file", files.turns, origin(o.turns, "--turns"));
    if (o.method) runFiles.addInput("method file", *o.method, "given with --method");
    if (!truthChoice.file.empty()) runFiles.addInput("truth file", truthChoice.file, truthChoice.origin);
    runFiles.addInput("gnuplot program", o.gnuplot,
                      o.gnuplot == Orvel::Gnuplot::DEFAULT_PROGRAM ? "the default of --gnuplot"
                                                                   : "given with --gnuplot");
    if (o.csv) runFiles.addOutput("--csv", *o.csv);
    if (o.plot) runFiles.addOutput("--plot", *o.plot);
    if (o.summaryJson) runFiles.addOutput("--summary-json", *o.summaryJson);
    // A redirected stream has no path among the options, so it is entered by its descriptor.
    runFiles.addStream("standard output", STDOUT_FILENO);
    runFiles.addStream("standard error", STDERR_FILENO);
    runFiles.check();
    // Read before the CSV file is made, so that a malformed one leaves no report behind.
    const std::optional<TruthFile> truthFile = truthChoice.readFile();

    std::ofstream csv;
    // Declared after the stream it watches, and so destroyed before it.
    std::optional<WatchedOutput> csvCheck;
    if (o.csv) {
        csv.open(*o.csv);
        if (!csv.is_open())
            throw Exception("cannot write the CSV file '" + *o.csv + "': " + std::strerror(errno));
        csvCheck.emplace(csv, "the CSV file '" + *o.csv + "'");
    }

    const RunRecording recording{o.customizesRecording() ? runName(o, walk) : walk.runName, files,
                                 o.sequence.value_or(walk.ids)};
    RunOptions options;
    options.gnuplotProgram = headless ? "" : o.gnuplot;
    options.maxGridNodes = o.maxGridNodes.value_or(MiscSettings::defaultMaxGridNodes);
    options.start = o.start;
    Run eval(site, method.method, recording, options, truthChoice, truthFile);
    // Needs the finished grid, so it cannot join the earlier checks. It only warns, even under
    // --quiet, and the run goes on.
    if (truthFile) {
        if (const std::optional<OffGridTruth> off = OffGridTruth::first(eval.grid(), truthFile->getPath()))
            std::cerr << "warning: " << off->describe(eval.name()) << std::endl;
    }
    const auto t1 = std::chrono::steady_clock::now();

    ReplaySettings replaySettings;
    replaySettings.drawView = !headless;
    // The option is in milliseconds, the setting in microseconds: the default of 333 with a view
    // becomes 333000. A --pace given by the user also slows a headless run.
    replaySettings.pause_us = o.pace_ms.value_or(headless ? 0 : 333) * 1000;
    replaySettings.hold_s = o.hold_s.value_or(headless ? 0 : 1000);
    // Holds plain pointers to objects of this function, which must therefore outlive the replay.
    // The check of the CSV file has to stand after the report, which writes the rows.
    std::vector<ReplayListener*> listeners;

    RunReport report(eval.floors().heights_cm());
    const std::string methodLabel = label(method);
    report.setMethod(methodLabel);
    // The defined run's summary and CSV file stay as they were.
    if (o.site) report.setSite(site.name);
    report.setTruth(truthChoice.label(), eval.truth());
    // Readers of the defined run's CSV files expect the header on the first line.
    if (eval.smoother() != nullptr) report.smoothWith(*eval.smoother());
    if (o.csv)
        report.writeCsvTo(csv, o.choosesMethod() ? methodLabel : "", o.site ? site.name : "",
                          o.truth ? truthChoice.label() : "");
    // Standard output is checked after each update's statistics line, the CSV file after its row.
    listeners.push_back(&stdoutCheck);
    listeners.push_back(&report);
    if (csvCheck) listeners.push_back(&*csvCheck);

    // The progress line would garble statistics lines written to the same terminal.
    std::unique_ptr<ReplayProgress> progress;
    // Needs a terminal on standard error and none on standard output: a headless run redirected to
    // a file shows progress, the same run without redirection does not.
    if (headless && !o.quiet && isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO)) {
        progress = std::make_unique<ReplayProgress>(eval.log(), std::cerr);
        listeners.push_back(progress.get());
    }

    ReplayResult result;
    int sig = 0;
    {
        // The block limits the signal handling to the replay. The signal has to be fetched before
        // the block ends and the object is gone.
        const Interruption interruption;
        // A reader that left before the first update is treated like a signal during the replay,
        // so both cases share the stop path below.
        if (stdoutCheck.closedByReader()) Interruption::notice(SIGPIPE);
        replaySettings.stop = interruption.flag();
        result = eval.replay(replaySettings, listeners);
        sig = interruption.signal();
    }
    const auto t2 = std::chrono::steady_clock::now();
    if (progress) progress->finish();

    // A signal during the hold after the last record cut nothing short.
    const std::string incomplete = result.stopped ? "interrupted by " + Interruption::name(sig) +
                                                        " after update " + std::to_string(result.updates)
                                                  : "";
    // With smoothing on, the last rows wait for the final history, also after a stop.
    report.finishSmoothing();
    // Follows finishSmoothing, so that the mark comes after the last rows, and precedes the flush,
    // so that the check covers it too.
    if (result.stopped) report.markCsvIncomplete(incomplete);
    if (csvCheck) csvCheck->flushAndCheck();
    // Log times are in milliseconds: a first record at 1500 and a last at 61500 give 60.0 seconds.
    const double recording_s = static_cast<double>(result.lastTS - result.firstTS) / 1000.0;
    // Written for a stopped run too, with the stop noted in it, and before the last check of
    // standard output, so a failure there does not cost the file. The hash comes from labelled,
    // like the one in the report.
    if (o.summaryJson) {
        const Method m = labelled(method);
        const RunSummaryJson::Run r{eval.name(),    m.name,           MethodFile::hash(m), site.name,
                                    result.stopped, seconds(t1 - t0), seconds(t2 - t1),    recording_s};
        RunSummaryJson::write(*o.summaryJson, RunSummaryJson::make(report, eval.grid(), r));
    }
    // Nothing more reaches a standard output whose reader has gone.
    const bool outputClosed = result.stopped && sig == SIGPIPE;
    if (headless && !outputClosed) {
        report.writeSummary(std::cout, eval.name(), seconds(t1 - t0), seconds(t2 - t1), recording_s,
                            incomplete);
    }
    if (!outputClosed) stdoutCheck.flushAndCheck();
    if (result.stopped) {
        std::cerr << "orvel-eval: " << incomplete << ": the replay stopped early"
                  << (o.csv ? ", the CSV file ends with a line '# incomplete: ...'" : "")
                  << (o.plot ? ", no plot was written" : "") << std::endl;
        // The shell's convention for a process ended by a signal: SIGINT, 2, gives 130. Returning
        // here also skips the plot, which is written only for a complete replay.
        return 128 + sig;
    }
    if (o.plot) RunPlot::write(o.gnuplot, *o.plot, eval.name(), report, eval.floors());
    return 0;
}

} // namespace

int EvalProgram::main(const int argc, const char* const* argv) {
    const std::string program = "orvel-eval";
    // Has to come before any file is opened: a new file takes the lowest free descriptor, so with
    // standard output closed it could become descriptor 1 and receive the printed text.
    const bool stdoutOpen = WatchedOutput::occupyClosedStandardDescriptors();
    try {
        Options o = Options::parse(argc, argv);
        if (o.help) return printed(stdoutOpen, "the help text", Options::helpText(program, o.command));
        if (o.version) return printed(stdoutOpen, "the version", ProgramVersion::line(program) + "\n");
        if (o.command == Options::Command::Experiment) return ExperimentProgram::experiment(o);
        if (o.command == Options::Command::Report) return ExperimentProgram::report(o);
        // Listing the walks needs no drawing.
        const Site site = readSite(o, !o.listDatasets);
        o.forSite(site);
        if (o.listDatasets) {
            std::ostringstream list;
            listDatasets(list, site);
            return printed(stdoutOpen, "the list of data sets", list.str());
        }
        const LoadedMethod method = loadMethod(o, site);
        // Prints the method as it would run, with the site's azimuth filled in, unlike the copy
        // that is hashed.
        if (o.printMethod) return printed(stdoutOpen, "the method", MethodFile::print(method.method));
        // Asked before the run, so that a closed standard output is refused before the grid is
        // built and not after a long replay.
        requireOpen(stdoutOpen, STATISTICS);
        return run(o, site, method);
    } catch (const UsageError& e) {
        std::cerr << program << ": " << e.what() << "\n"
                  << Options::usageLine(program) << "\n"
                  << "Try '" << program << " --help' for more information.\n";
        return EXIT_USAGE;
    } catch (...) {
        std::cerr << "error: " << describeCurrentException() << std::endl;
        return EXIT_ERROR;
    }
}

// Rethrows the exception being handled to sort it by type, so it may be called only from within a
// catch block; with no exception in flight, the bare throw ends the program. The text is returned
// as a copy and outlives the exception.
std::string EvalProgram::describeCurrentException() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.what();
    } catch (const Orvel::Exception& e) {
        return e.what();
    } catch (const Orvel::ProcessException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (const char* e) {
        // Building a std::string from a null pointer is undefined, and a thrown const char* may be
        // null.
        return e != nullptr ? e : "(no message)";
    } catch (const std::string& e) {
        return e;
    } catch (...) {
        return "an exception of unknown type";
    }
}

// Lists the process-wide site, the one loadSite puts in place; main passes the site it has read to
// the other overload instead.
void EvalProgram::listDatasets(std::ostream& out) {
    listDatasets(out, Site::current());
}

void EvalProgram::listDatasets(std::ostream& out, const Site& site) {
    const std::vector<SiteWalk>& walks = site.walks;
    if (walks.empty()) out << "the site " << site.file << " has no walks\n";
    for (const SiteWalk& w : walks) {
        // The first walk is found by its address, which works only because the loop variable is a
        // reference; a copy would never match.
        out << w.name << (&w == &walks.front() ? " (default)" : "") << "\n";
        out << "  data set: " << w.runName << "\n";
        out << "  folder:   " << w.folder << "\n";
        out << "  log:      " << (w.logName.empty() ? "the only *.csv file of the folder" : w.logName)
            << "\n";
        out << "  sequence: " << (w.sequence.empty() ? "its own" : w.sequence) << " =";
        for (const int id : w.ids) out << " " << id;
        out << "\n";
    }
}

void EvalProgram::loadSite(const Options& o, const bool withDrawing) {
    Site::use(readSite(o, withDrawing));
}

Site EvalProgram::readSite(const Options& o, const bool withDrawing) {
    const std::string file = o.site.value_or(Options::DEFAULT_SITE);
    requireFile(file, "site file", !o.site, "--site FILE");
    Site site = SiteFile::read(file);
    if (withDrawing) {
        const std::string drawing = o.floorplan.value_or(site.drawing);
        // The hint about the program's folder is given only when neither the drawing nor the site
        // was chosen by an option.
        requireFile(drawing, "building drawing", !o.floorplan && !o.site, "--floorplan FILE");
        // The last argument is true when the drawing is the site's own and false when it comes
        // from --floorplan.
        SiteDrawing::check(site, drawing, !o.floorplan);
    }
    return site;
}
