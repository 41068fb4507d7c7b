#pragma once

// The report of one replay: every scored update with its estimate, ground
// truth, error and storeys, optionally written as CSV rows while the replay
// runs, and the summary printed after a headless run. The storey of a height
// is the one whose floor height is nearest, so that a particle cloud partly
// on a staircase still counts for the storey it mostly stands on.
//
// With a smoother, every scored update gains its smoothed estimate as a
// second error against the same ground truth: the CSV rows gain five columns
// and wait until their estimate is settled (a fixed lag's worth of updates,
// or the end of the run), and the summary gains a block "smoothed". The
// statistics lines stay those of the filter's estimate.
//
// Given the truth the replay scored against, the summary names it and adds
// each block's lag (Lag): the time shift that minimises the median error,
// and the median error at that shift.
//
// Each block also gives the competition score of the IPIN competitions: per
// scored update the horizontal error plus COMPETITION_STOREY_PENALTY_m for
// every storey between the estimate's storey and the true one, and of these
// the 75th percentile, in the statistics lines' definition of a quantile.

#include "Orvel/math/statistics/Statistics.h"
#include "app/eval/ReplayListener.h"
#include "app/eval/ScoredUpdate.h"
#include "app/truth/Lag.h"
#include "positioning/geo/Point3.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class Smoother;
class Truth;
struct SmoothedEstimate;

class RunReport : public ReplayListener {
public:
    static constexpr const char* CSV_HEADER =
        "update,ts_ms,time_ms,est_x_cm,est_y_cm,est_z_cm,gt_x_cm,gt_y_cm,"
        "gt_z_cm,err_cm,est_storey,gt_storey";

    // Appended to the header with smoothing on.
    static constexpr const char* CSV_SMOOTHED_COLUMNS =
        ",smoothed_x_cm,smoothed_y_cm,smoothed_z_cm,smoothed_err_cm,smoothed_storey";

    // `storeyHeights_cm`: the floor height of storey 0, 1, ... in cm.
    explicit RunReport(std::vector<float> storeyHeights_cm) : storeyHeights_cm(std::move(storeyHeights_cm)) {}

    // Rows go to `out` from now on, after the header line; `out` must outlive
    // the report. A non-empty `method` ("NAME (HASH)") comes first, as a
    // comment line "# method: NAME (HASH)", then a non-empty `site` as "# site: NAME"
    // and a non-empty `truth` as "# truth: TRUTH".
    void writeCsvTo(std::ostream& out, const std::string& method = "", const std::string& site = "",
                    const std::string& truth = "");

    // Scores the estimates `s` settles as well; `s` must have recorded every
    // update this report hears of, and outlive them. Before writeCsvTo(),
    // whose header depends on it.
    void smoothWith(Smoother& s);

    // After the replay, also one stopped early: the smoothed estimates of the
    // updates still open come from the final history, and the rows waiting
    // for them are written. Nothing without a smoother.
    void finishSmoothing();

    // The method the summary names, "NAME (HASH)"; none when empty.
    void setMethod(const std::string& method) { methodLabel = method; }

    // The site the summary names after the method; none when empty.
    void setSite(const std::string& site) { siteName = site; }
    // The truth the replay scores against, named `label` in the summary;
    // `t` must outlive the report. Without it the summary names no truth and
    // gives no lag.
    void setTruth(const std::string& label, const Truth& t) {
        truthLabel = label;
        truth = &t;
    }

    // Empty without setTruth().
    const std::string& getTruthLabel() const { return truthLabel; }

    // The lag of the filter's estimates (smoothed: of the smoothed ones);
    // none without a truth or without scored (settled) updates.
    std::optional<LagResult> getLag(bool smoothed = false) const;

    void onUpdate(const ReplayUpdate& u) override;

    // Ends the CSV rows with a comment line "# incomplete: <why>", for a
    // replay that stopped before the log's end; every row before it is whole.
    void markCsvIncomplete(const std::string& why) {
        if (csv != nullptr) *csv << "# incomplete: " << why << '\n';
    }

    int getUpdates() const { return updates; }
    const std::vector<ScoredUpdate>& getScored() const { return scored; }

    // The storey whose floor height is nearest to z_cm; the lower one on a tie.
    int storeyOf(float z_cm) const;

    int getNumStoreys() const { return static_cast<int>(storeyHeights_cm.size()); }

    // Share of the scored updates whose estimate is on the true storey, 0 to 1; NaN without any.
    double getRightStoreyShare() const;

    // Error quantiles in the statistics lines' definition (the median is the upper middle value).
    const Orvel::Statistics<double>& getErrors() const { return errors; }

    // The competition score in m (see above); NaN without scored updates
    // (smoothed: without settled ones).
    double getCompetitionScore_m(bool smoothed = false) const;

    // One update's error as the competition counts it, m.
    static double competitionError_m(const Point3& est, const Point3& gt, const int estStorey,
                                     const int gtStorey) {
        return ::competitionError_m(est, gt, estStorey, gtStorey);
    }

    bool isSmoothing() const { return smoother != nullptr; }

    // The smoothed estimates' errors, over the scored updates settled so far.
    const Orvel::Statistics<double>& getSmoothedErrors() const { return smoothedErrors; }

    // Share of the settled scored updates whose smoothed estimate is on the true storey; NaN without any.
    double getSmoothedRightStoreyShare() const;

    // The summary block: `recording_s` of log replayed in `replay_s` after
    // `startup_s` of set-up. A non-empty `incomplete` says why the replay
    // stopped before the log's end.
    void writeSummary(std::ostream& out, const std::string& runName, double startup_s, double replay_s,
                      double recording_s, const std::string& incomplete = "") const;

private:
    std::vector<float> storeyHeights_cm;
    std::ostream* csv = nullptr;
    std::string methodLabel;
    std::string siteName;
    std::string truthLabel;
    const Truth* truth = nullptr;
    int updates = 0;
    std::vector<ScoredUpdate> scored;
    Orvel::Statistics<double> errors;
    Orvel::Statistics<double> competitionErrors;

    Smoother* smoother = nullptr;
    std::string smoothing;
    Orvel::Statistics<double> smoothedErrors;
    Orvel::Statistics<double> smoothedCompetitionErrors;
    // The first scored update still waiting for its smoothed estimate.
    size_t nextSmoothed = 0;
    // Rows written so far, from the front of `scored`.
    size_t csvRows = 0;

    void addScored(const ReplayUpdate& u);

    // Estimates arrive in update order; those of unscored updates find no row.
    void addSmoothed(const std::vector<SmoothedEstimate>& estimates);

    void writeRow(std::ostream& out, const ScoredUpdate& s) const;
};
