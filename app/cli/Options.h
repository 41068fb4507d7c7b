#pragma once

// The program's command line. Without arguments the program replays the
// bundled path1 walk with the live view, exactly as it always has; every
// option only adds to that or replaces one input. Options are GNU style
// ("--name VALUE" or "--name=VALUE", written in full); a malformed command
// line is a UsageError, which the entry answers with status 2. Two
// subcommands stand beside the replay: `experiment FILE` runs the runs of an
// experiment file, `report FOLDER...` compares the runs of finished ones.

#include "Orvel/misc/gnuplot/Gnuplot.h"
#include "app/method/MethodFile.h"
#include "app/site/GivenStart.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct Site;

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& msg) : std::runtime_error(msg) {}
};

struct Options {
    static constexpr int MAX_PACE_ms = 60000;
    static constexpr unsigned MAX_HOLD_s = 86400;

    bool help = false;
    bool version = false;
    bool listDatasets = false;
    bool headless = false;
    // No construction log, notes or progress line on standard error, from --quiet; errors still.
    bool quiet = false;
    bool printMethod = false;

    // The method file, from --method.
    std::optional<std::string> method;
    // The --set settings, checked, in the order given: each overrides the file and those before it.
    std::vector<MethodSetting> sets;

    // The site file, from --site.
    std::optional<std::string> site;
    // The filter's threads, from --threads: overrides the method's filter.threads.
    std::optional<uint32_t> threads;
    // The walk of the site, from --dataset; forSite() sets the site's first walk when none is given.
    std::string dataset;
    std::optional<std::string> floorplan;
    std::optional<std::string> data;
    std::optional<std::string> log;
    std::optional<std::string> steps;
    std::optional<std::string> turns;

    // The walked waypoint ids, from --sequence; a sequence name is resolved by forSite().
    std::optional<std::vector<int>> sequence;
    // What --sequence said, for messages.
    std::string sequenceText;
    bool sequenceGiven = false;

    // Where the walk starts, from --start; the storey name is resolved by forSite().
    std::optional<GivenStart> start;
    // What --start said, for messages.
    std::string startText;
    bool startGiven = false;

    // The site file of the program without --site, relative to the working directory.
    static constexpr const char* DEFAULT_SITE = "./measurements/bergwerk/site.toml";

    std::optional<std::string> csv;
    std::optional<std::string> plot;

    // The machine-readable summary, from --summary-json (RunSummaryJson).
    std::optional<std::string> summaryJson;

    // The truth to score against, from --truth (TruthChoice): defined, route, recording or a file.
    std::optional<std::string> truth;

    // The grid limit, from --max-grid-nodes (MiscSettings::maxGridNodes).
    std::optional<uint64_t> maxGridNodes;

    std::optional<int> pace_ms;
    std::optional<unsigned> hold_s;
    std::string gnuplot = Orvel::Gnuplot::DEFAULT_PROGRAM;

    // What the command line asks for: the replay (no subcommand), an experiment or its report.
    enum class Command { Replay, Experiment, Report };
    Command command = Command::Replay;

    // `experiment FILE`: the experiment file, the runs at a time (default one per core),
    // whether failed runs are tried again, and the job-array script for Slurm with its resources.
    std::string experimentFile;
    std::optional<uint32_t> jobs;
    bool rerunFailed = false;
    bool slurm = false;
    std::optional<std::string> partition;
    std::optional<std::string> slurmTime;
    std::optional<uint32_t> cpus;
    // The most runs the experiment may make, from --max-runs (default ExperimentFile::MAX_RUNS).
    std::optional<uint64_t> maxRuns;
    // `report FOLDER...`: the folders of the runs, each an experiment's output folder or a run's.
    std::vector<std::string> reportFolders;
    // Where the report goes, from --out; default the first folder.
    std::optional<std::string> reportOut;

    // Whether a file or the waypoint sequence differs from the bundled walk's.
    bool customizesRecording() const { return data || log || steps || turns || sequenceGiven; }

    // Whether --method or --set chose the method, rather than the default of no option.
    bool choosesMethod() const { return method || !sets.empty(); }

    // Reads the arguments after the program name. CLI11 splits the command
    // line into options, their values and the subcommands; the values are then
    // checked here in the order given, so that every message stays as the
    // program has always written it.
    static Options parse(const int argc, const char* const* argv);

    // The walk and the walked sequence in terms of `s`: the walk named with
    // --dataset (the site's first one by default) and the sequence of
    // --sequence; a name the site does not have is a UsageError.
    void forSite(const Site& s);

    // A walked sequence: a sequence name of the site `s`, or waypoint ids separated by commas.
    static std::vector<int> parseSequence(const std::string& text, const Site& s);

    // A start "X_CM,Y_CM,STOREY[,HEADING_DEG]", the storey a storey name of `s`.
    static GivenStart parseStart(const std::string& text, const Site& s);

    // A --set KEY=VALUE, checked against the keys of a method file.
    static MethodSetting parseSetting(const std::string& text);

    static std::string walkNames(const Site& s);

    static std::string sequenceNames(const Site& s);

    static std::string usageLine(const std::string& program) { return "Usage: " + program + " [OPTION]..."; }

    // The help of `command`: the whole program's for the replay, else the subcommand's own.
    static std::string helpText(const std::string& program, const Command command);

    static std::string helpText(const std::string& program);

private:
    // CLI11's refusal `what` in the program's words: which option lacks its value or
    // was given one it cannot take.
    static UsageError translate(const std::string& what, const std::vector<std::string>& args,
                                const std::string& command);

    // The value `v` of the replay's option `name`.
    void set(const std::string& name, const std::string& v);

    // The value `v` of the option `name` of `experiment` or `report`.
    void setExperiment(const std::string& name, const std::string& v);
};
