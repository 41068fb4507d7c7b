/*
 * Turns one command line into a single replay and an exit status. main answers help and the walk
 * list itself and hands everything else to run, whose exceptions travel back to main to become a
 * message. Inside run the order matters: the inputs are settled first, then the evaluation is
 * built, its recording chosen and its listeners attached, and only then is it replayed. The report
 * is one of those listeners, and the summary and the plot are made from it once the replay has
 * returned.
 */
#pragma once

// The program around the evaluation: reads the command line, checks the
// inputs before anything is built, constructs the evaluation, selects the
// recording, replays it and writes the requested reports. Every failure ends
// here with "error: " and its message on standard error and status 1; a bad
// command line ends with a usage message and status 2.

#include "Orvel/Exception.h"
#include "Orvel/fs/File.h"
#include "Orvel/os/Process.h"
#include "Orvel/os/ProcessException.h"
#include "app/Settings.h"
#include "app/eval/BundledWalks.h"
#include "app/eval/Eval1.h"
#include "app/eval/Options.h"
#include "app/eval/RecordingFiles.h"
#include "app/eval/ReplayProgress.h"
#include "app/eval/RunPlot.h"
#include "app/eval/RunReport.h"
#include "app/eval/WalkedPaths.h"
#include "app/reader/RecordingFile.h"
#include "positioning/Exception.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

// All members are static and there are no data members besides the two constants; the setting that
// outlives a call of run is MiscSettings::floorplan.
class EvalProgram {
public:
    static constexpr int EXIT_ERROR = 1;
    static constexpr int EXIT_USAGE = 2;

    // The whole program; returns its exit status.
    static int main(const int argc, const char* const* argv) {
        const std::string program = "orvel-eval";
        try {
            const Options o = Options::parse(argc, argv);
            // Help wins when both flags are set, and both answers return before run, so they need
            // neither a display nor gnuplot.
            if (o.help) {
                std::cout << Options::helpText(program);
                return 0;
            }
            if (o.listDatasets) {
                listDatasets(std::cout);
                return 0;
            }
            return run(o);
        } catch (const UsageError& e) {
            // UsageError is a std::runtime_error, so without its own handler it would fall into
            // the general one below and end with status 1 instead of 2.
            std::cerr << program << ": " << e.what() << "\n"
                      << Options::usageLine(program) << "\n"
                      << "Try '" << program << " --help' for more information.\n";
            return EXIT_USAGE;
        } catch (...) {
            std::cerr << "error: " << describeCurrentException() << std::endl;
            return EXIT_ERROR;
        }
    }

    // The message of the exception being handled, whatever its type.
    static std::string describeCurrentException() {
        // The bare throw rethrows the exception in flight, so this may be called only from within
        // a catch block; elsewhere it ends the process through std::terminate. The text is copied
        // into the returned string before the exception object goes away.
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
            // Building a std::string from a null pointer is undefined, hence the substitute text.
            return e != nullptr ? e : "(no message)";
        } catch (const std::string& e) {
            return e;
        } catch (...) {
            return "an exception of unknown type";
        }
    }

    static void listDatasets(std::ostream& out) {
        for (const BundledWalk& w : BundledWalks::all()) {
            out << w.name << (w.name == "path1" ? " (default)" : "") << "\n";
            out << "  data set: " << w.runName << "\n";
            out << "  folder:   " << w.folder << "\n";
            // An empty log name means that run searches the folder with RecordingFiles::findLog.
            out << "  log:      " << (w.logName.empty() ? "the only *.csv file of the folder" : w.logName)
                << "\n";
            out << "  sequence: " << w.sequence << " =";
            for (const int id : WalkedPaths::get(w.sequence)) out << " " << id;
            out << "\n";
        }
    }

private:
    static int run(const Options& o) {
        const auto t0 = std::chrono::steady_clock::now();

        bool headless = o.headless;
        if (!headless && !hasDisplay()) {
            std::cerr << "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless"
                      << std::endl;
            // From here on this flag, not o.headless, decides: it also changes the defaults for
            // pause and hold, and sends the summary to standard output.
            headless = true;
        }

        // gnuplot serves both the live view and the plot file, so a headless run with --plot still
        // needs it. That is also why the message suggests --headless only when no plot was asked
        // for.
        if (!headless || o.plot) {
            if (!Orvel::Process::isExecutable(o.gnuplot)) {
                throw Orvel::ProcessException("gnuplot not found or not executable: " + o.gnuplot +
                                              " (give another with --gnuplot PATH" +
                                              (o.plot ? "" : ", or run without the view with --headless") +
                                              ")");
            }
        }

        const BundledWalk& walk = *BundledWalks::find(o.dataset);
        // Without --floorplan the setting is assigned its own value. This happens before Eval1 is
        // constructed, as does the check of the drawing.
        MiscSettings::floorplan = o.floorplan.value_or(MiscSettings::floorplan);
        requireFile(MiscSettings::floorplan, "building drawing", !o.floorplan, "--floorplan FILE");

        // The data-set method opens the bundled walk's files itself; they are
        // checked here too, so that a missing one is told before the grid is built.
        const std::string folder = o.data.value_or(walk.folder);
        // A file's own option beats the folder of --data, which beats the walk's folder. With
        // --data rec --steps s.csv, the log and the turn file come from rec and the steps from
        // s.csv.
        RecordingFiles files;
        if (o.log) {
            files.log = *o.log;
        } else {
            // The walk's log name is only meaningful in the walk's own folder, so a folder given
            // with --data is searched instead.
            const bool ownLog = !o.data && !walk.logName.empty();
            files.log = RecordingFiles::join(folder, ownLog ? walk.logName : RecordingFiles::findLog(folder));
        }
        files.steps = o.steps.value_or(RecordingFiles::join(folder, RecordingFiles::STEP_FILE));
        files.turns = o.turns.value_or(RecordingFiles::join(folder, RecordingFiles::TURN_FILE));
        requireFile(files.log, "sensor log", !o.log && !o.data, "--data DIR or --log FILE");
        requireFile(files.steps, "step file", !o.steps && !o.data, "--data DIR or --steps FILE");
        requireFile(files.turns, "turn file", !o.turns && !o.data, "--data DIR or --turns FILE");

        // Opened before the replay, so that an unwritable path fails early; opening also empties
        // an existing file, even if the run fails later. Declared ahead of the report that writes
        // to it, the stream is destroyed after it.
        std::ofstream csv;
        if (o.csv) {
            csv.open(*o.csv);
            if (!csv.is_open()) throw Exception("cannot write the CSV file '" + *o.csv + "'");
        }

        Eval1 eval(headless ? "" : o.gnuplot);
        // One replaced input is enough to leave the data-set method. With --log alone, the walk's
        // sequence and run name are kept and the step and turn files still come from its folder.
        if (o.customizesRecording()) {
            const std::vector<int> ids = o.sequence.value_or(WalkedPaths::get(walk.sequence));
            const std::string name = o.data ? "recording in " + *o.data : walk.runName;
            eval.useRecording(name, files, ids);
        } else {
            selectBundledWalk(eval, walk.name);
        }
        const auto t1 = std::chrono::steady_clock::now();

        eval.replaySettings.drawView = !headless;
        // An explicit pace or hold applies even when headless. The pace is in milliseconds and the
        // pause in microseconds, so the default of 333 becomes 333000.
        eval.replaySettings.pause_us = o.pace_ms.value_or(headless ? 0 : 333) * 1000;
        eval.replaySettings.hold_s = o.hold_s.value_or(headless ? 0 : 1000);

        RunReport report(
            {eval.floors.h0.cm(), eval.floors.h1.cm(), eval.floors.h2.cm(), eval.floors.h3.cm()});
        if (o.csv) report.writeCsvTo(csv);
        // The listeners are raw pointers to locals of this function, so the report and the
        // progress object must live until eval.run() returns.
        eval.listeners.push_back(&report);

        // The progress line would garble statistics lines written to the same terminal.
        std::unique_ptr<ReplayProgress> progress;
        // Shown, for example, when standard output is redirected to a file while standard error
        // stays on the terminal.
        if (headless && isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO)) {
            progress = std::make_unique<ReplayProgress>(*eval.sr, std::cerr);
            eval.listeners.push_back(progress.get());
        }

        const ReplayResult result = eval.run();
        const auto t2 = std::chrono::steady_clock::now();
        if (progress) progress->finish();

        if (o.csv) {
            // Buffered rows may fail only when they reach the disk, so the stream is flushed
            // before its state is tested; an earlier write error is still set and is caught here
            // too.
            csv.flush();
            if (!csv) throw Exception("cannot write the CSV file '" + *o.csv + "'");
        }
        if (headless) {
            // Timestamps are in milliseconds: 1000 to 61000 gives 60.0 seconds.
            const double recording_s = static_cast<double>(result.lastTS - result.firstTS) / 1000.0;
            report.writeSummary(std::cout, eval.runName, seconds(t1 - t0), seconds(t2 - t1), recording_s);
        }
        // Last, so that a failing plot leaves the CSV file and the summary already written, though
        // the exit status is then 1.
        if (o.plot) RunPlot::write(o.gnuplot, *o.plot, eval.runName, report, eval.floors);
        return 0;
    }

    // The names are fixed here, so a walk added to the site needs a branch of its own; until then
    // it replays only with a replaced input, which takes the useRecording path.
    static void selectBundledWalk(Eval1& eval, const std::string& name) {
        if (name == "path1") {
            eval.bergwerk_path1_nexus_simple();
        } else if (name == "path2") {
            eval.bergwerk_path2_nexus_simple();
        } else if (name == "path3") {
            eval.bergwerk_path3_nexus_simple();
        } else if (name == "path4") {
            eval.bergwerk_path4_nexus_simple();
        } else {
            throw Exception("no data-set method for the walk '" + name + "'");
        }
    }

    static bool hasDisplay() {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // A variable that is set but empty counts as no display.
        return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
    }

    // A file that the run will read; a missing one is named with the option
    // that replaces it. `bundled`: the path is the program's own default.
    static void requireFile(const std::string& path, const char* what, const bool bundled,
                            const char* option) {
        // Opening a FIFO to try it would take it from its writer: the reader opens it once.
        if (RecordingFile::isReadOnce(path) || std::ifstream(path).is_open()) return;
        const std::string abs = Orvel::File(path).getAbsolutePath();
        throw Exception(std::string("cannot open the ") + what + " '" + path + "'" +
                        (abs != path ? " (" + abs + ")" : "") + " for reading (fp.is_open() failed); " +
                        (bundled ? "run the program from the folder that holds measurements/, or " : "") +
                        "give another with " + option);
    }

    // The double representation keeps fractions: 1500 ms gives 1.5.
    static double seconds(const std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double>(d).count();
    }
};
