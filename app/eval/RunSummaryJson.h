#pragma once

// The machine-readable summary of one run (--summary-json): one JSON object
// with the version of the program that wrote it, the run's names, its counts
// and every figure of RunMetrics, read by the tools that compare runs. Keys
// are never renamed once written: readers of older files rely on them; new
// figures only add keys. A figure that does not exist (nothing scored, no
// replay time) is null.
//
// The file is made whole under a new temporary name beside it and then
// renamed onto its name, so that a run killed while writing leaves no file
// that looks complete; a run stopped by a signal writes it with
// "incomplete": true.

#include "app/eval/RunMetrics.h"
#include "app/eval/RunReport.h"
#include "positioning/grid/Grid.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

class RunSummaryJson {
public:
    // Only declared here, so that <nlohmann/json.hpp> is compiled where a
    // summary is built or read: what uses a Json's value includes it.
    using Json = nlohmann::ordered_json;

    // What the summary names beyond the report.
    struct Run {
        std::string name;
        std::string methodName;
        std::string methodHash;
        std::string site;
        bool incomplete = false;
        double startup_s = 0;
        double replay_s = 0;
        // Log time from the first to the last record replayed.
        double recording_s = 0;
    };

    // `v`, or null when it is NaN or infinite, which JSON cannot hold.
    static Json number(double v);

    static Json errorFigures(const ErrorFigures& f);

    // The summary of the run `run` that `report` scored on `grid`, a Json;
    // `auto`, as the type is incomplete until its user includes it.
    template <typename T>
    static auto make(const RunReport& report, const Grid<T>& grid, const Run& run) {
        return makeWith(report, RunMetrics::gridFigures(grid, report.getScored()), run);
    }

    // Writes `j` to `file` through Orvel::writeFileReplacing: made whole
    // under a new temporary name beside the file a symbolic link `file`
    // points to, so that the rename replaces that file and keeps the link;
    // a device or a pipe is written directly. A folder of that name is refused.
    static void write(const std::string& file, const Json& j);

private:
    // The summary with the grid's figures `g` of the scored updates.
    static Json makeWith(const RunReport& report, const GridFigures& g, const Run& run);
};
