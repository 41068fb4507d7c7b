#pragma once

// An experiment file (TOML): the walks, the methods with their grids of
// settings, the filter seeds, the truth and the output folder. Every walk x
// method x grid point x seed is one run; ExperimentFile::runs() lists them
// in that order. Paths in the file are relative to the file's folder, so that
// an experiment runs the same from any working directory. A malformed file is
// an ExperimentError naming FILE:LINE:COLUMN and what was expected there; no
// text of the file may hold a control character, as every one of them ends up
// in command lines and in the Slurm script.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The position is part of the text, not a field: the parsing code builds it with place() before
// throwing. The errors of read() about the file itself name just its path.
class ExperimentError : public std::runtime_error {
public:
    explicit ExperimentError(const std::string& msg) : std::runtime_error(msg) {}
};

// One walk: a walk of a site by name, or a recording folder with its waypoint sequence.
struct ExperimentWalk {
    // Unique among the walks, which addWalk() enforces, as it begins the name of the run.
    std::string label;
    // Absolute; empty for the program's default site.
    std::string site;
    // Set for a walk of the site and empty for one given by folder. readWalks() fills either this
    // or data, and runs() chooses the options by whether data is empty.
    std::string dataset;
    // Absolute recording folder and its sequence, for a walk given by folder.
    std::string data;
    // Waypoint ids or the name of a sequence, passed on as written with --sequence; nothing here
    // looks it up.
    std::string sequence;
};

// One method with its grid: every key with the TOML values it takes in turn.
struct ExperimentMethod {
    // Unique among the methods: the name in the file, else the method file's own name, else
    // "defined".
    std::string label;
    // Absolute; empty for the defined evaluation.
    std::string file;
    // The values are texts that can stand after KEY=, already checked by readGrid(). An empty grid
    // stands for one point without settings, not for no run.
    std::vector<std::pair<std::string, std::vector<std::string>>> grid;
};

// One run of the experiment: what the report groups it by and the replay's options.
struct ExperimentRun {
    // Made from walk, method, grid point and seed by folderName(), e.g.
    // "path1--tracking_filter.particles=1000--seed3".
    std::string name;
    std::string walk;
    // The method's label with its grid point, e.g. "tracking filter.particles=1000".
    std::string method;
    // The grid point's settings, KEY=VALUE.
    std::vector<std::string> sets;
    // Also passed as filter.seed in methodOptions, but kept out of sets and method, so that runs
    // differing in the seed alone share both.
    int64_t seed = 0;
    // The replay's options without the program and without the run's own files.
    std::vector<std::string> options;
    // The run's options that choose its method, for --print-method.
    std::vector<std::string> methodOptions;
};

struct Experiment {
    std::string file;
    // Absolute.
    std::string output;
    // FILE:LINE:COLUMN of the output key's value, for messages about the folder.
    std::string outputPlace;
    std::vector<ExperimentWalk> walks;
    std::vector<ExperimentMethod> methods;
    // In the order given, without duplicates; {0} when the file names none.
    std::vector<int64_t> seeds;
    // One of the words defined, route and recording, or the path of a truth file. Unset leaves
    // --truth out of the runs' options.
    std::optional<std::string> truth;
};

class ExperimentFile {
public:
    static constexpr int64_t MAX_SEEDS = 10000;
    // The most runs an experiment makes unless --max-runs allows more.
    static constexpr uint64_t MAX_RUNS = 100000;
    // The longest run folder name kept whole; a longer one is cut and marked with its hash.
    static constexpr size_t MAX_FOLDER_NAME = 160;

    static Experiment read(const std::string& path);

    // The experiment in the TOML `text` of the file `path`.
    static Experiment parse(std::string_view text, const std::string& path);

    // The number of runs of `x` (walks x grid points of every method x seeds),
    // counted without making them; nothing when it exceeds 64 bits.
    static std::optional<uint64_t> count(const Experiment& x);

    // The number of runs of `x`; more than `maxRuns` is an ExperimentError that
    // says how many and how to allow them, raised before any run is made.
    static uint64_t checkCount(const Experiment& x, uint64_t maxRuns);

    // Every run of `x`: walks x methods x grid points x seeds. Each has a run
    // folder of its own (see folderName); two runs that would share one are an
    // ExperimentError naming both.
    static std::vector<ExperimentRun> runs(const Experiment& x);

    // The settings of every point of `m`'s grid, the first key varying slowest.
    static std::vector<std::vector<std::string>> gridPoints(const ExperimentMethod& m);

    // The folder name of a run: "WALK--METHOD SETTINGS--seedN" as a folderName.
    // When that drops a character of a name in the file (e.g. "a b" and "a_b"
    // both give "a_b"), or is longer than MAX_FOLDER_NAME, it is cut to that
    // length and "-HASH" follows, the textHash of the whole text: names that
    // differ keep folders that differ, and a run finds the same folder every time.
    static std::string runFolderName(const std::string& walk, const std::string& method,
                                     const std::vector<std::string>& sets, int64_t seed);

    // `text` as a folder name: letters, digits and ".=-_+" are kept, anything else becomes '_'.
    static std::string folderName(const std::string& text);
};
