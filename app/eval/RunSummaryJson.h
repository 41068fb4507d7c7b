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

#include "Orvel/fs/ReplacingWrite.h"
#include "app/Version.h"
#include "app/eval/RunMetrics.h"
#include "app/eval/RunReport.h"
#include "app/output/RunFiles.h"
#include "positioning/Exception.h"
#include "positioning/grid/Grid.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

class RunSummaryJson {
public:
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
    static Json number(const double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

    static Json errorFigures(const ErrorFigures& f) {
        return Json{{"median", number(f.median_m)}, {"p75", number(f.p75_m)}, {"p90", number(f.p90_m)},
                    {"p95", number(f.p95_m)},       {"max", number(f.max_m)}, {"rms", number(f.rms_m)}};
    }

    // The summary of the run `run` that `report` scored on `grid`.
    template <typename T>
    static Json make(const RunReport& report, const Grid<T>& grid, const Run& run) {
        const std::vector<ScoredUpdate>& scored = report.getScored();
        const GridFigures g = RunMetrics::gridFigures(grid, scored);
        Json j;
        j["version"] = ProgramVersion::NUMBER;
        j["run"] = run.name;
        j["method"] = Json{{"name", run.methodName}, {"hash", run.methodHash}};
        j["site"] = run.site;
        j["truth"] = report.getTruthLabel().empty() ? Json(nullptr) : Json(report.getTruthLabel());
        j["updates"] = report.getUpdates();
        j["scored"] = scored.size();
        j["incomplete"] = run.incomplete;
        j["error_m"] = errorFigures(RunMetrics::errorFigures(RunMetrics::errors_m(scored)));
        j["right_storey_share"] = number(report.getRightStoreyShare());
        j["competition_score_m"] = number(RunMetrics::competitionScore_m(scored));
        j["walking_error_m"] = Json{{"median", number(g.walkingMedian_m)},
                                    {"p75", number(g.walkingP75_m)},
                                    {"unreachable", g.unreachable}};
        j["off_grid_share"] = number(g.offGridShare);
        addLag(j, report.getLag());
        if (report.isSmoothing()) {
            Json s;
            s["error_m"] = errorFigures(RunMetrics::errorFigures(RunMetrics::errors_m(scored, true)));
            s["right_storey_share"] = number(report.getSmoothedRightStoreyShare());
            addLag(s, report.getLag(true));
            j["smoothed"] = s;
        } else {
            j["smoothed"] = nullptr;
        }
        j["time_s"] = Json{{"startup", number(run.startup_s)},
                           {"replay", number(run.replay_s)},
                           {"recording", number(run.recording_s)}};
        j["real_time_factor"] = run.replay_s > 0 ? number(run.recording_s / run.replay_s) : Json(nullptr);
        return j;
    }

    // Writes `j` to `file` through Orvel::writeFileReplacing: made whole
    // under a new temporary name beside the file a symbolic link `file`
    // points to, so that the rename replaces that file and keeps the link;
    // a device or a pipe is written directly. A folder of that name is refused.
    static void write(const std::string& file, const Json& j) {
        Orvel::writeFileReplacing<Exception>(RunFiles::resolvedPath(file), j.dump(2) + "\n",
                                             "the summary JSON file '" + file + "'");
    }

private:
    static void addLag(Json& j, const std::optional<LagResult>& lag) {
        j["lag_s"] = lag ? Json(lag->lag_ms / 1000.0) : Json(nullptr);
        j["error_median_at_lag_m"] = lag ? number(lag->median_cm / 100.0) : Json(nullptr);
    }
};
