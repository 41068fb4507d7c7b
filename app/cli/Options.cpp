/*
 * Turns the command line into an Options value in two stages. First parse lets CLI11 split the
 * arguments and feeds the values, in command-line order, to set and setExperiment, which check and
 * store them; a later value replaces an earlier one, while method settings add up. What depends on
 * the building (walk name, waypoint sequence, start) is settled by forSite, which needs the site
 * already read. Bad input ends in a UsageError, and translate rewords CLI11's own messages into
 * one. The help texts stand here too.
 */
#include "app/cli/Options.h"

#include "Orvel/string/String.h"
#include "app/cli/CommandLineOrder.h"
#include "app/method/MethodKeys.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorFileError.h"
#include "app/site/Site.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <regex>
#include <utility>

namespace {

// Printed both in the replay's full help and in the help of 'experiment', so a change here shows
// in both.
constexpr const char* EXPERIMENT_HELP =
    R"(  experiment FILE        runs every run of the experiment file FILE (TOML:
                         walks x methods with their --set grids x seeds), each
                         as a process of its own, and writes the comparison
                         report into the experiment's output folder; a run
                         whose results are complete is not run again
      --jobs N           runs at a time (default one per core)
      --rerun-failed     runs the runs that failed before once more
      --max-runs N       the most runs the experiment may make (default
                         100000): one that makes more is refused before any
                         run or folder is made
      --slurm            writes a Slurm job-array script, one task per run,
                         instead of running them; 'report' collects them
      --partition P, --time T, --cpus N
                         the Slurm partition, time limit and cores per task
      --gnuplot PATH     the gnuplot program for the report's plots
)";
constexpr const char* REPORT_HELP =
    R"(  report FOLDER...       writes the comparison report of the runs in the
                         output folders of one or several experiments
      --out DIR          the report's folder (default the first FOLDER)
      --gnuplot PATH     the gnuplot program for the report's plots
)";
constexpr const char* EXPERIMENT_STATUS =
    "Exit status: 0 when every run succeeded, 1 when one failed or on an error, 2 on a bad\n"
    "command line, 128 + N when signal N stopped the experiment.\n";
constexpr const char* REPORT_STATUS =
    "Exit status: 0 when every run of the report succeeded, 1 when one failed or was not run\n"
    "or on an error, 2 on a bad command line.\n";
// Each name is registered with CLI11 in parse and needs a branch of its own in set: a name without
// one would be read and then dropped without an error.
constexpr const char* FLAGS[] = {"help", "version", "headless", "list-datasets", "print-method", "quiet"};
// Besides being registered like the flags, these names tell takesValue where a following '--' may
// be a value. They too need a branch in set.
constexpr const char* VALUES[] = {
    "method",       "set",   "threads", "dataset", "site",     "floorplan", "max-grid-nodes",
    "data",         "log",   "steps",   "turns",   "sequence", "csv",       "plot",
    "summary-json", "truth", "pace",    "hold",    "gnuplot",  "start"};
constexpr uint32_t MAX_JOBS = 4096;

// Whether `arg` is an option that takes the next argument as its value.
bool takesValue(const std::string& arg) {
    // Only the bare form counts: '--data=x' already holds its value, so a '--' after it is still
    // refused.
    for (const char* name : VALUES)
        if (arg == std::string("--") + name) return true;
    return false;
}

// Reads 64 bits wide and compares with `max` before narrowing, so 4294967296 is refused rather
// than wrapped to 0. Both 0 and `max` are accepted; a caller that cannot use 0 checks for it
// afterwards. `unit` completes the message after 'expected whole'.
uint32_t parseCount(const std::string& name, const std::string& text, const uint32_t max, const char* unit) {
    uint64_t v = 0;
    if (!NumberText::toUInt64(text, v) || v > max) {
        throw UsageError("bad value '" + text + "' for --" + name + ": expected whole " + unit +
                         " from 0 to " + std::to_string(max));
    }
    return static_cast<uint32_t>(v);
}

} // namespace

// Works in a fixed order: refuse what CLI11 would quietly accept, describe the options, parse,
// refuse leftovers, apply the values, then check the options against each other. The texts of
// --sequence and --start are only stored; forSite has to follow before `sequence` and `start` hold
// what was given.
Options Options::parse(const int argc, const char* const* argv) {
    Options o;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // CLI11 reads "--" as the end of the options; the program has none to end.
    for (size_t i = 0; i < args.size(); ++i) {
        // Right after an option such as --log the '--' may be that option's value, so it is left
        // to CLI11.
        if (args[i] == "--" && (i == 0 || !takesValue(args[i - 1])))
            throw UsageError("unexpected argument '--'");
        // CLI11 reads an empty value of a flag as none.
        for (const char* flag : FLAGS)
            if (args[i] == std::string("--") + flag + "=")
                throw UsageError(std::string("option '--") + flag + "' takes no value");
    }

    CLI::App app("orvel-eval");
    // Drops CLI11's built-in help flag. Here --help and -h are plain flags, so they set a field
    // instead of throwing CallForHelp.
    app.set_help_flag();
    // Unknown arguments are collected instead of thrown, so that the loop after the parse can word
    // the error.
    app.allow_extras();
    // Has to come before the options are added, since CLI11 copies these defaults into each new
    // option. Keeping all values of a repeated option is what lets them be applied one by one
    // later, and lets --set add up.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    std::vector<std::pair<std::string, CLI::Option*>> replay;
    for (const char* flag : FLAGS) replay.emplace_back(flag, app.add_flag(std::string("--") + flag));
    // So far the list holds only flags; the value options join it below and keep their
    // '--name=value' form. With the override disabled, '--quiet=false' is a parse error, which
    // translate rewords.
    for (auto& [name, option] : replay) option->disable_flag_override();
    CLI::Option* shortHelp = app.add_flag("-h")->disable_flag_override();
    // One value per appearance is what CommandLineOrder::forEach counts on when it pairs the k-th
    // appearance with the k-th value.
    for (const char* name : VALUES)
        replay.emplace_back(name, app.add_option(std::string("--") + name)->type_size(1)->expected(1));

    CLI::App* experiment = app.add_subcommand("experiment", "runs the runs of an experiment file");
    // Unlike the main app, the subcommand has CLI11's own help flag: it throws CallForHelp before
    // required arguments are checked, so 'experiment --help' works without a FILE.
    experiment->set_help_flag("-h,--help");
    experiment->allow_extras();
    std::string experimentFile;
    experiment->add_option("FILE", experimentFile)->required();
    // Kept apart from the replay's list, since --gnuplot exists in both as two different CLI11
    // options.
    std::vector<std::pair<std::string, CLI::Option*>> experimentOptions;
    for (const char* flag : {"rerun-failed", "slurm"})
        experimentOptions.emplace_back(
            flag, experiment->add_flag(std::string("--") + flag)->disable_flag_override());
    for (const char* name : {"jobs", "partition", "time", "cpus", "gnuplot", "max-runs"})
        experimentOptions.emplace_back(
            name, experiment->add_option(std::string("--") + name)->type_size(1)->expected(1));

    CLI::App* report = app.add_subcommand("report", "writes the comparison report of run folders");
    report->set_help_flag("-h,--help");
    report->allow_extras();
    std::vector<std::string> reportFolders;
    // Where the report goes, from --out; default the first folder.
    std::optional<std::string> reportOut;
    // At least one folder, with no upper limit.
    report->add_option("FOLDER", reportFolders)->required()->expected(1, -1);
    std::vector<std::pair<std::string, CLI::Option*>> reportOptions;
    for (const char* name : {"gnuplot", "out"})
        reportOptions.emplace_back(name,
                                   report->add_option(std::string("--") + name)->type_size(1)->expected(1));

    // A subcommand's help comes before what the rest of its command line lacks.
    const auto help = [&] {
        o.help = true;
        // parsed() tells which subcommand CLI11 had reached, also when the parse ended in an
        // exception.
        o.command = experiment->parsed() ? Command::Experiment
                    : report->parsed()   ? Command::Report
                                         : Command::Replay;
        return o;
    };
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError in CLI11, so its handler has to stand before the
        // general one.
        return help();
    } catch (const CLI::ParseError& e) {
        // Help asked for ahead of the subcommand wins over the error: '-h experiment' lacks its
        // FILE, yet gives the experiment's help.
        if (*shortHelp || app.get_option("--help")->count() > 0) return help();
        // translate returns the error to throw here, or throws a more exact one itself.
        throw translate(e.what(), args,
                        experiment->parsed() ? "experiment"
                        : report->parsed()   ? "report"
                                             : "");
    }
    // Each CLI::App keeps its own leftovers, so all three are asked. The first one found is
    // reported, together with the subcommand it was given to.
    for (CLI::App* a : {&app, experiment, report}) {
        const std::vector<std::string> extra = a->remaining();
        if (extra.empty()) continue;
        const std::string& first = extra.front();
        const std::string where = a == &app ? "" : " for '" + a->get_name() + "'";
        // '--foo=3' is reported as '--foo', without its value. A single-dash argument such as '-x'
        // goes on to the message below.
        if (first.size() > 2 && first.substr(0, 2) == "--")
            throw UsageError("unknown option '" + first.substr(0, first.find('=')) + "'" + where);
        throw UsageError("unexpected argument '" + first + "'" + where);
    }

    // -h is not in the replay list, so set never gets to see it.
    if (*shortHelp) o.help = true;
    // The values in the order they were given: a later one overrides an earlier one.
    const auto inOrder = [](const CLI::App& a, const std::vector<std::pair<std::string, CLI::Option*>>& known,
                            const auto& use) {
        // Options are matched by pointer, because a name like gnuplot is registered more than
        // once. What is not in `known`, such as -h or a positional argument, is passed over.
        CommandLineOrder::forEach(a, [&](const CLI::Option* opt, const std::string& value) {
            for (const auto& [name, option] : known)
                if (option == opt) use(name, value);
        });
    };
    // Values are checked while they are applied, before the loop further down refuses replay
    // options beside a subcommand. '--pace x experiment FILE' therefore complains about the value
    // first.
    inOrder(app, replay, [&](const std::string& name, const std::string& value) { o.set(name, value); });

    if (experiment->parsed()) {
        o.command = Command::Experiment;
        o.experimentFile = experimentFile;
        // required() asks that the argument is there, not that it has any text.
        if (experimentFile.empty())
            throw UsageError("experiment: the experiment file needs a name, not an empty text");
        // The name stands in the Slurm script and in every run's run.json.
        if (Orvel::String::findControl(experimentFile) != std::string::npos)
            throw UsageError("experiment: the experiment file name '" +
                             SensorFileError::quote(experimentFile) +
                             "' has a control character; expected a name without one");
        inOrder(*experiment, experimentOptions,
                [&](const std::string& name, const std::string& value) { o.setExperiment(name, value); });
    } else if (report->parsed()) {
        o.command = Command::Report;
        o.reportFolders = reportFolders;
        for (const std::string& f : reportFolders)
            if (f.empty()) throw UsageError("report: a folder needs a name, not an empty text");
        // The report's options go through the same function as the experiment's, as --gnuplot
        // fills the same field for both.
        inOrder(*report, reportOptions,
                [&](const std::string& name, const std::string& value) { o.setExperiment(name, value); });
    }
    if (o.command != Command::Replay) {
        // --help and --version stay allowed beside a subcommand. This catches '--quiet experiment
        // FILE'; in 'experiment FILE --quiet' the flag is a leftover of the subcommand and was
        // refused above as unknown.
        for (const auto& [name, option] : replay) {
            if (option->count() > 0 && name != "help" && name != "version")
                throw UsageError("option '--" + name + "' belongs to the replay, not to '" +
                                 (o.command == Command::Experiment ? "experiment" : "report") +
                                 "'; an experiment file sets the options of its runs");
        }
    }
    // Checked once all values are in, so --slurm may stand before or after the options that need
    // it.
    if (!o.slurm && (o.partition || o.slurmTime || o.cpus))
        throw UsageError("the options --partition, --time and --cpus describe the cluster's tasks and need "
                         "--slurm");
    return o;
}

// Second stage, to be run on parsed options once the site is read. Without --dataset the first
// walk is taken; a site without walks leaves the name empty and unchecked, but a name given for
// such a site is refused. The sequence and the start are parsed only when given, so a run without
// them keeps those fields as they were.
void Options::forSite(const Site& s) {
    if (dataset.empty() && !s.walks.empty()) dataset = s.walks.front().name;
    if (!dataset.empty() && s.findWalk(dataset) == nullptr) {
        throw UsageError("unknown data set '" + dataset + "' for --dataset; expected one of " + walkNames(s));
    }
    if (sequenceGiven) sequence = parseSequence(sequenceText, s);
    if (startGiven) start = parseStart(startText, s);
}

// Splits the time off at the first '@' and the rest at its commas. '120,340.5,-2,90@5000' gives x
// 120 cm, y 340.5 cm, the index of the storey named '-2', heading 90 degrees and time 5000 ms.
// Whether the point lies on walkable ground is not checked here.
GivenStart Options::parseStart(const std::string& text, const Site& s) {
    const std::string bad = "bad value '" + text + "' for --start: ";
    GivenStart start;
    const size_t at = text.find('@');
    if (at != std::string::npos) {
        uint64_t t = 0;
        if (!NumberText::toUInt64(text.substr(at + 1), t))
            throw UsageError(bad + "the time after '@' is no whole number of milliseconds");
        start.time_ms = t;
    }
    // Without an '@' the position is npos, and substr then takes the whole text.
    const std::string place = text.substr(0, at);
    std::vector<std::string> items;
    for (size_t from = 0;;) {
        const size_t comma = place.find(',', from);
        // Empty items are kept, so '1,,0' counts as three items and its empty y goes through the
        // number check instead of shifting the storey into its place.
        items.push_back(place.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (items.size() < 3 || items.size() > 4)
        throw UsageError(bad + "expected X_CM,Y_CM,STOREY[,HEADING_DEG][@TIME_MS]");
    const auto number = [&](const std::string& item, const char* what) {
        float v = 0;
        // Whatever the reader makes of texts like 'inf' or 'nan', a value that is not finite is
        // refused.
        if (!NumberText::toFloat(item, v) || !std::isfinite(v))
            throw UsageError(bad + "the " + what + " '" + item + "' is no number");
        return v;
    };
    start.x_cm = number(items[0], "x (cm)");
    start.y_cm = number(items[1], "y (cm)");
    // The item is the storey's name, not its index: '-2' is looked up among the names, and a
    // negative result means that there is none.
    start.storey = s.storeyNamed(items[2]);
    if (start.storey < 0) {
        std::string names;
        for (const SiteStorey& st : s.storeys) names += (names.empty() ? "" : ", ") + st.name;
        throw UsageError(bad + "the site '" + s.name + "' has no storey '" + items[2] +
                         "'; its storeys are " + names);
    }
    // With only three items the heading stays as GivenStart sets it.
    if (items.size() == 4) start.heading_deg = number(items[3], "heading (degrees)");
    return start;
}

// A sequence name of the site is tried first, so a sequence named '29' would win over the single
// id 29. Otherwise '29,29,28' gives the ids 29, 29, 28 in that order; repeats are kept, since
// there is one id per marker. Only the form is checked, not whether the drawing has a waypoint of
// that id.
std::vector<int> Options::parseSequence(const std::string& text, const Site& s) {
    if (const std::vector<int>* named = s.findSequence(text)) return *named;
    std::vector<int> ids;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(',', start);
        // The last item runs to the end of the text. A trailing comma thus yields one more, empty
        // item, which is checked like the others.
        const std::string item = text.substr(start, end == std::string::npos ? end : end - start);
        int id = 0;
        if (!NumberText::toInt(item, id) || id < 0) {
            throw UsageError("bad value '" + text +
                             "' for --sequence: expected waypoint ids separated by "
                             "commas (e.g. 29,29,28) or a sequence name (" +
                             sequenceNames(s) + ")");
        }
        ids.push_back(id);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return ids;
}

// Turns the method reader's error into a UsageError that quotes the setting, so a malformed --set
// counts as a bad command line.
MethodSetting Options::parseSetting(const std::string& text) {
    try {
        return MethodFile::parseSetting(text);
    } catch (const MethodError& e) {
        throw UsageError("bad --set '" + text + "': " + e.what());
    }
}

// Ends the message after 'expected one of'. It is not empty for a site without walks, where it
// says so instead.
std::string Options::walkNames(const Site& s) {
    std::string names;
    for (const SiteWalk& w : s.walks) names += (names.empty() ? "" : ", ") + w.name;
    return names.empty() ? "none: the site has no walks" : names;
}

// Fills the parentheses in parseSequence's message, again with words in place of an empty list.
std::string Options::sequenceNames(const Site& s) {
    std::string names;
    for (const auto& e : s.sequences) names += (names.empty() ? "" : ", ") + e.first;
    return names.empty() ? "the site names none" : names;
}

// A subcommand's help shows only its own options and exit status. The replay's, from the overload
// below, includes the option texts of both subcommands as well.
std::string Options::helpText(const std::string& program, const Command command) {
    if (command == Command::Replay) return helpText(program);
    const bool experiment = command == Command::Experiment;
    return "Usage: " + program + (experiment ? " experiment FILE" : " report FOLDER...") +
           " [OPTION]...\n\n" + (experiment ? EXPERIMENT_HELP : REPORT_HELP) +
           "\nREADME.md, section Experiments, describes the files; '" + program +
           " --help'\nthe replay's options.\n" + (experiment ? EXPERIMENT_STATUS : REPORT_STATUS);
}

// The defaults and limits in this text are written out, not taken from the constants, so a changed
// limit has to be changed here too. The text is a raw string literal: a closing parenthesis
// directly followed by a double quote would end it early.
std::string Options::helpText(const std::string& program) {
    return usageLine(program) + R"(
Replays a recorded walk through the building with a particle filter on the
20 cm walkable grid, prints the construction log on standard error and, for
every scored filter update (the 11th on), one line of running error
statistics in centimetres on standard output, and shows a live 3-D gnuplot
view. Without options it replays the bundled
path1 walk with the view, paced at 333 ms per update, and keeps the last
frame on screen for 1000 s.

View and pacing:
      --headless         no view (no gnuplot process), no pacing, no hold at
                         the end; a summary follows the last statistics line,
                         and a progress line goes to standard error when that
                         is a terminal and standard output is redirected.
                         Chosen automatically, with a note on
                         standard error, when neither DISPLAY nor
                         WAYLAND_DISPLAY is set.
      --quiet            no construction log, notes or progress line on
                         standard error (errors are still written)
      --pace MS          pause after every update, 0 to 60000 ms (default 333
                         with the view, 0 headless)
      --hold S           seconds the last frame stays after the last record
                         (default 1000 with the view, 0 headless)
      --gnuplot PATH     the gnuplot program for the view and for --plot
                         (default /usr/bin/gnuplot)

Building and recording (file names relative to the working directory):
      --site FILE        the building: a site file (TOML; docs/sites.md) with
                         the drawing, storeys, stairwells, survey and walks
                         (default ./measurements/bergwerk/site.toml)
      --floorplan FILE   the building drawing (SVG) instead of the site's
                         (./measurements/bergwerk/plan.svg for the default)
      --max-grid-nodes N the largest walkable grid to build, in nodes (default
                         5000000; the bundled building has 441188, and a node
                         takes about 140 bytes while the grid is built): a
                         larger drawing is refused before anything is built
      --dataset NAME     the walk of the site to replay (default the site's
                         first): path1 (default), path2, path3 or path4 of the
                         bundled site
      --list-datasets    names the site's walks with their folders and
                         waypoint sequences, then exits
      --data DIR         a recording folder instead of the walk's own: the
                         sensor log is the only *.csv file in DIR, the steps
                         DIR/Steps2.txt, the turns DIR/Turns.txt
      --log FILE         the sensor log, instead of the folder's
      --steps FILE       the step file, instead of the folder's
      --turns FILE       the turn file, instead of the folder's
      --sequence IDS     the walked waypoint sequence, one id per marker of
                         the log: ids separated by commas (29,29,28,...) or a
                         sequence name of the site (path1, path1dbl, ...,
                         path4dbl of the bundled site); default the walk's own
                         (path1dbl for path1)
      --start X_CM,Y_CM,STOREY[,HEADING_DEG][@TIME_MS]
                         where the walk starts, given, never read from the
                         truth: the plan position (cm), the storey by its
                         name in the site (0, -2, ...), the heading the
                         walker sets out in, degrees counter-clockwise from
                         the plan's +x axis (default as heading.initial
                         says), and the log time the walker stands there
                         (default the log's first record); the baselines
                         pdr and pdr_knn start there, and a filter method's
                         particles on the nearest walkable node, at that
                         time

Method (docs/methods.md describes every key; the default is the defined
evaluation):
      --method FILE      the positioning method: a TOML file such as
                         methods/defined.toml; keys it leaves out keep the
                         defined evaluation's values
      --set KEY=VALUE    sets one key of the method, after the file and any
                         --set before it: e.g. --set filter.particles=1000;
                         VALUE is a TOML value, a word needs no quotes
                         (--set resampling.scheme=systematic); repeatable
      --threads N        the filter's threads, 0 for one per core (default 1,
                         or the method's filter.threads): the results stay the
                         same. With filter.random = "engines" (defined) the
                         motion is drawn in one sequence and stays on one
                         thread; --set filter.random=per_particle gives every
                         particle a stream of its own and walks them on all
                         threads, with the same numbers for any thread count
      --print-method     prints the whole effective method (every key) as
                         TOML, which --method reads back, and exits

Reports:
      --csv FILE         one row per scored update, after a header line:
                         update number, log timestamp and recording time (ms),
                         estimate and ground truth x/y/z (cm), error (cm),
                         estimated and true storey (the storey whose floor
                         height is nearest); with --method or --set a first
                         line '# method: NAME (HASH)' comes before the header,
                         with --site a line '# site: NAME' 
      --plot FILE        a PNG picture (gnuplot's pngcairo terminal) written
                         at the end: the estimated path against the ground
                         truth storey by storey, the cumulative distribution
                         of the error and the summary
      --summary-json FILE
                         the run's figures as one JSON object, written after
                         the replay (also one stopped by a signal, then with
                         "incomplete": true): names, counts, error median,
                         75th, 90th and 95th percentile, maximum and RMS (m),
                         right-storey share, competition score, walking-
                         distance error on the grid, share of estimates off
                         the grid, lag, times; null where there is no figure
      --truth TRUTH      the ground truth the estimates are scored against:
                         'defined' (default; straight lines between the
                         waypoints of consecutive markers, 750 ms before each
                         update), 'route' (the shortest walkable route between
                         them at constant speed, at the update's time),
                         'recording' (the truth.csv in the sensor log's
                         folder) or a truth file 'time_ms,x_cm,y_cm,z_cm'
                         (./route for a file named like a word); the summary
                         names it, and the CSV in a line '# truth: TRUTH'
  -h, --help             this text
      --version          prints the program's name and version on one line
                         and exits

Experiments (README.md, section Experiments):
)" + std::string(EXPERIMENT_HELP) +
           REPORT_HELP + R"(
Neither report may be a file that the run reads (the site, its survey, the
drawing, the recording, the gnuplot program), nor the other report or a file that standard output or
standard error is written to: such a run ends before anything is written.

Exit status: 0 when the replay ran to its end, 1 on an error (the message on
standard error names the file and what was expected; a failed write to
standard output or to a report is one), 2 on a bad command line, 128 + N when
signal N stopped the replay: 130 for SIGINT (Ctrl-C), 143 for SIGTERM, 141
when the reader of standard output went (SIGPIPE, "| head"). The replay then ends after the update in progress, the CSV file keeps every
complete row and ends with a line '# incomplete: interrupted by SIGINT after
update N', the summary says so too, and no plot is written. A second signal
ends the program at once; a signal during the hold only ends the hold.
)";
}

// Goes by the wording of CLI11's messages, so a library update that rewords them would send errors
// on to the general cases at the end. `args` is needed to tell an empty value from a missing one,
// and `command` is empty for the replay.
UsageError Options::translate(const std::string& what, const std::vector<std::string>& args,
                              const std::string& command) {
    // The message starts with the flag's name without dashes: 'quiet was given a disallowed flag
    // override' becomes "option '--quiet' takes no value".
    if (const size_t at = what.find(" was given a disallowed flag override"); at != std::string::npos)
        return UsageError("option '--" + what.substr(0, at) + "' takes no value");
    if (what.substr(0, 2) == "--" && what.find(':') != std::string::npos) {
        // From a message starting with '--pace:' this takes 'pace': the colon is at index 6, and
        // less the two dashes that leaves 4 characters.
        const std::string name = what.substr(2, what.find(':') - 2);
        for (const std::string& a : args) {
            if (a != "--" + name + "=") continue;
            // The value is there and empty: the check of the value names what it expects.
            Options o;
            // Called for its exception: set with 'csv' and an empty text throws the message that
            // asks for a file name. The object itself is discarded. If nothing is thrown, the loop
            // goes on and the general message below is used.
            if (command.empty())
                o.set(name, "");
            else
                o.setExperiment(name, "");
            // set only stores this text and does not throw, so the message is made here. It lists
            // no sequence names, because no site has been read yet.
            if (name == "sequence") {
                throw UsageError("bad value '' for --sequence: expected waypoint ids separated by commas "
                                 "(e.g. 29,29,28) or a sequence name");
            }
        }
        return UsageError("option '--" + name + "' needs a value");
    }
    // Other parse errors within a subcommand are reported as its missing positional argument.
    if (command == "experiment")
        return UsageError("experiment: expected the experiment file: experiment FILE");
    if (command == "report") return UsageError("report: expected at least one run folder: report FOLDER...");
    return UsageError(what);
}

// Checks one value and stores it in the field for the option's name; the flags ignore `v`. As
// parse calls it in command-line order, the last value of a repeated option is the one that stays.
void Options::set(const std::string& name, const std::string& v) {
    // Refuses an empty text only; no file is opened or looked for here.
    const auto path = [&]() {
        if (v.empty()) throw UsageError("option '--" + name + "' needs a file name, not an empty text");
        return v;
    };
    if (name == "help") {
        help = true;
    } else if (name == "version") {
        version = true;
    } else if (name == "headless") {
        headless = true;
    } else if (name == "quiet") {
        quiet = true;
    } else if (name == "list-datasets") {
        listDatasets = true;
    } else if (name == "print-method") {
        printMethod = true;
    } else if (name == "method") {
        method = path();
    } else if (name == "set") {
        // Collects instead of replacing: the settings keep the order in which they were given,
        // which matters when two of them set the same key.
        sets.push_back(parseSetting(v));
    } else if (name == "threads") {
        // Zero passes here; the help gives it the meaning of one thread per core.
        threads = parseCount(name, v, static_cast<uint32_t>(MethodKeys::MAX_THREADS), "numbers of threads");
    } else if (name == "dataset") {
        if (v.empty()) throw UsageError("option '--dataset' needs a walk name, not an empty text");
        dataset = v;
    } else if (name == "site") {
        site = path();
    } else if (name == "floorplan") {
        floorplan = path();
    } else if (name == "max-grid-nodes") {
        // The limit keeps the count within a signed 32-bit integer.
        maxGridNodes = parseCount(name, v, INT32_MAX, "numbers of nodes");
    } else if (name == "data") {
        data = path();
    } else if (name == "log") {
        log = path();
    } else if (name == "steps") {
        steps = path();
    } else if (name == "turns") {
        turns = path();
    } else if (name == "sequence") {
        // Stored as text, since the sequence names are known only with the site. The separate flag
        // tells an empty text from an option that was left out.
        sequenceText = v;
        sequenceGiven = true;
    } else if (name == "csv") {
        csv = path();
    } else if (name == "plot") {
        plot = path();
    } else if (name == "summary-json") {
        summaryJson = path();
    } else if (name == "truth") {
        // The words 'defined', 'route' and 'recording' come through here just as file names do.
        truth = path();
    } else if (name == "pace") {
        // parseCount has already held the value to MAX_PACE_ms when it is cast to a signed int.
        pace_ms = static_cast<int>(parseCount(name, v, MAX_PACE_ms, "milliseconds"));
    } else if (name == "hold") {
        hold_s = static_cast<unsigned>(parseCount(name, v, MAX_HOLD_s, "seconds"));
    } else if (name == "gnuplot") {
        gnuplot = path();
    } else if (name == "start") {
        // Parsed in forSite, because the storey is given by its name in the site.
        startText = v;
        startGiven = true;
    }
}

// The counterpart of set for both subcommands. Each registers only the options it knows, so
// 'report' cannot reach the branches for jobs or Slurm. Here too a later value replaces an earlier
// one.
void Options::setExperiment(const std::string& name, const std::string& v) {
    const auto text = [&]() {
        if (v.empty()) throw UsageError("option '--" + name + "' needs a value, not an empty text");
        return v;
    };
    if (name == "rerun-failed") {
        rerunFailed = true;
    } else if (name == "slurm") {
        slurm = true;
    } else if (name == "jobs") {
        jobs = parseCount(name, v, MAX_JOBS, "numbers of runs at a time");
        // parseCount's range starts at 0, so zero needs a refusal of its own, here as for --cpus
        // and --max-runs below.
        if (*jobs == 0) throw UsageError("bad value '0' for --jobs: expected at least one run at a time");
    } else if (name == "cpus") {
        cpus = parseCount(name, v, static_cast<uint32_t>(MethodKeys::MAX_THREADS), "numbers of cores");
        if (*cpus == 0) throw UsageError("bad value '0' for --cpus: expected at least one core per task");
    } else if (name == "max-runs") {
        // Any positive count that fits 32 bits is taken.
        maxRuns = parseCount(name, v, UINT32_MAX, "numbers of runs");
        if (*maxRuns == 0) throw UsageError("bad value '0' for --max-runs: expected at least one run");
    } else if (name == "partition") {
        // Written into the Slurm script's #SBATCH lines.
        static const std::regex partitions("[A-Za-z0-9_.-]+(,[A-Za-z0-9_.-]+)*");
        // regex_match has to cover the whole text, so a space or line break anywhere is refused:
        // 'gpu,long' passes, while 'gpu long' and 'gpu,' do not. The refused value goes through
        // quote before it enters the message.
        if (!std::regex_match(text(), partitions))
            throw UsageError("bad value '" + SensorFileError::quote(v) +
                             "' for --partition: expected a Slurm partition name of letters, digits, "
                             "'_', '-' and '.', or several separated by commas");
        partition = v;
    } else if (name == "time") {
        static const std::regex limits("[0-9]+(:[0-9]+){0,2}|[0-9]+-[0-9]+(:[0-9]+){0,2}|UNLIMITED|INFINITE");
        // Only the form is checked, not the range of each part: '90', '1:30:00', '2-12' and
        // '2-12:30:00' pass, and so does '5:99', while '1:2:3:4' has one part too many. The word
        // INFINITE is taken as well as UNLIMITED.
        if (!std::regex_match(text(), limits))
            throw UsageError("bad value '" + SensorFileError::quote(v) +
                             "' for --time: expected a Slurm time limit: MINUTES, MINUTES:SECONDS, "
                             "HOURS:MINUTES:SECONDS, DAYS-HOURS, DAYS-HOURS:MINUTES, "
                             "DAYS-HOURS:MINUTES:SECONDS or UNLIMITED");
        slurmTime = v;
    } else if (name == "gnuplot") {
        // Does without text(), so that the message asks for a file name as the one in set does.
        if (v.empty()) throw UsageError("option '--gnuplot' needs a file name, not an empty text");
        gnuplot = v;
    } else if (name == "out") {
        // Only the report registers --out; if it is left out, this field stays unset.
        reportOut = text();
    }
}
