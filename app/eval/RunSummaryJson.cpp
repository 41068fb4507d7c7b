/*
 * Turns a RunReport and the run's names and times into one JSON object and writes it to a file.
 * makeWith() takes counts, storey shares and lags from the report and has RunMetrics work out the
 * error figures and the competition score from the scored updates. Figures that may not exist
 * become null but keep their key, so the top-level keys are the same in every summary.
 */
#include "app/eval/RunSummaryJson.h"

#include "Orvel/fs/ReplacingWrite.h"
#include "app/Version.h"
#include "app/output/RunFiles.h"
#include "positioning/Exception.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <vector>

namespace {

void addLag(RunSummaryJson::Json& j, const std::optional<LagResult>& lag) {
    using Json = RunSummaryJson::Json;
    // A lag of 1500 ms is stored as 1.5 and a median of 240 cm as 2.4. Both arms are spelled as
    // Json because the conditional operator needs a common type.
    j["lag_s"] = lag ? Json(lag->lag_ms / 1000.0) : Json(nullptr);
    j["error_median_at_lag_m"] = lag ? RunSummaryJson::number(lag->median_cm / 100.0) : Json(nullptr);
}

} // namespace

RunSummaryJson::Json RunSummaryJson::number(const double v) {
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

RunSummaryJson::Json RunSummaryJson::errorFigures(const ErrorFigures& f) {
    return Json{{"median", number(f.median_m)}, {"p75", number(f.p75_m)}, {"p90", number(f.p90_m)},
                {"p95", number(f.p95_m)},       {"max", number(f.max_m)}, {"rms", number(f.rms_m)}};
}

RunSummaryJson::Json RunSummaryJson::makeWith(const RunReport& report, const GridFigures& g, const Run& run) {
    const std::vector<ScoredUpdate>& scored = report.getScored();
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
    // The smoothed block repeats the keys of the filter's figures one level down, so addLag()
    // serves both.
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
    // Tested before dividing, so that a run without replay time gives null.
    j["real_time_factor"] = run.replay_s > 0 ? number(run.recording_s / run.replay_s) : Json(nullptr);
    return j;
}

void RunSummaryJson::write(const std::string& file, const Json& j) {
    // dump() finishes the whole text before the file is touched; it throws on a string that is not
    // valid UTF-8, and then nothing is written.
    Orvel::writeFileReplacing<Exception>(RunFiles::resolvedPath(file), j.dump(2) + "\n",
                                         "the summary JSON file '" + file + "'");
}
