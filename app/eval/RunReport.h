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
#include "app/eval/ReplayUpdate.h"
#include "app/eval/ScoredUpdate.h"
#include "app/smoothing/Smoother.h"
#include "app/truth/Lag.h"
#include "app/truth/Truth.h"
#include "positioning/geo/Point3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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
                    const std::string& truth = "") {
        csv = &out;
        if (!method.empty()) *csv << "# method: " << method << '\n';
        if (!site.empty()) *csv << "# site: " << site << '\n';
        if (!truth.empty()) *csv << "# truth: " << truth << '\n';
        *csv << CSV_HEADER << (smoother != nullptr ? CSV_SMOOTHED_COLUMNS : "") << '\n';
    }

    // Scores the estimates `s` settles as well; `s` must have recorded every
    // update this report hears of, and outlive them. Before writeCsvTo(),
    // whose header depends on it.
    void smoothWith(Smoother& s) {
        if (csv != nullptr) throw std::logic_error("RunReport::smoothWith() after writeCsvTo()");
        smoother = &s;
        smoothing = s.describe();
    }

    // After the replay, also one stopped early: the smoothed estimates of the
    // updates still open come from the final history, and the rows waiting
    // for them are written. Nothing without a smoother.
    void finishSmoothing() {
        if (smoother == nullptr) return;
        addSmoothed(smoother->finish());
        while (csv != nullptr && csvRows < scored.size()) writeRow(*csv, scored[csvRows++]);
    }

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
    std::optional<LagResult> getLag(const bool smoothed = false) const {
        if (truth == nullptr) return std::nullopt;
        std::vector<TimedEstimate> estimates;
        for (const ScoredUpdate& s : scored) {
            if (smoothed && !s.smoothed) continue;
            estimates.push_back({s.gtTime_ms, smoothed ? s.smoothedEst : s.est});
        }
        return Lag::find(*truth, estimates);
    }

    void onUpdate(const ReplayUpdate& u) override {
        ++updates;
        if (u.scored) addScored(u);
        if (smoother != nullptr) addSmoothed(smoother->takeSettled());
    }

    // Ends the CSV rows with a comment line "# incomplete: <why>", for a
    // replay that stopped before the log's end; every row before it is whole.
    void markCsvIncomplete(const std::string& why) {
        if (csv != nullptr) *csv << "# incomplete: " << why << '\n';
    }

    int getUpdates() const { return updates; }
    const std::vector<ScoredUpdate>& getScored() const { return scored; }

    // The storey whose floor height is nearest to z_cm; the lower one on a tie.
    int storeyOf(const float z_cm) const {
        int best = 0;
        for (size_t i = 1; i < storeyHeights_cm.size(); ++i) {
            if (std::fabs(z_cm - storeyHeights_cm[i]) < std::fabs(z_cm - storeyHeights_cm[best]))
                best = static_cast<int>(i);
        }
        return best;
    }

    int getNumStoreys() const { return static_cast<int>(storeyHeights_cm.size()); }

    // Share of the scored updates whose estimate is on the true storey, 0 to 1; NaN without any.
    double getRightStoreyShare() const {
        if (scored.empty()) return std::nan("");
        int right = 0;
        for (const ScoredUpdate& s : scored) right += (s.estStorey == s.gtStorey) ? 1 : 0;
        return static_cast<double>(right) / static_cast<double>(scored.size());
    }

    // Error quantiles in the statistics lines' definition (the median is the upper middle value).
    const Orvel::Statistics<double>& getErrors() const { return errors; }

    // The competition score in m (see above); NaN without scored updates
    // (smoothed: without settled ones).
    double getCompetitionScore_m(const bool smoothed = false) const {
        const Orvel::Statistics<double>& e = smoothed ? smoothedCompetitionErrors : competitionErrors;
        if (e.getCount() == 0) return std::nan("");
        return e.getQuantile(0.75);
    }

    // One update's error as the competition counts it, m.
    static double competitionError_m(const Point3& est, const Point3& gt, const int estStorey,
                                     const int gtStorey) {
        return ::competitionError_m(est, gt, estStorey, gtStorey);
    }

    bool isSmoothing() const { return smoother != nullptr; }

    // The smoothed estimates' errors, over the scored updates settled so far.
    const Orvel::Statistics<double>& getSmoothedErrors() const { return smoothedErrors; }

    // Share of the settled scored updates whose smoothed estimate is on the true storey; NaN without any.
    double getSmoothedRightStoreyShare() const {
        if (smoothedErrors.getCount() == 0) return std::nan("");
        int right = 0;
        for (const ScoredUpdate& s : scored) right += (s.smoothed && s.smoothedStorey == s.gtStorey) ? 1 : 0;
        return static_cast<double>(right) / static_cast<double>(smoothedErrors.getCount());
    }

    // The summary block: `recording_s` of log replayed in `replay_s` after
    // `startup_s` of set-up. A non-empty `incomplete` says why the replay
    // stopped before the log's end.
    void writeSummary(std::ostream& out, const std::string& runName, const double startup_s,
                      const double replay_s, const double recording_s,
                      const std::string& incomplete = "") const {
        std::ostringstream s;
        s << std::fixed;
        s << "summary of " << runName << "\n";
        if (!methodLabel.empty()) s << "  method:           " << methodLabel << "\n";
        if (!siteName.empty()) s << "  site:             " << siteName << "\n";
        if (!truthLabel.empty()) s << "  truth:            " << truthLabel << "\n";
        if (!incomplete.empty()) s << "  incomplete:       " << incomplete << "\n";
        s << "  updates:          " << updates << " (" << scored.size() << " scored)\n";
        writeFigures(s, "  ", errors, getRightStoreyShare(), getCompetitionScore_m(), getLag());
        if (smoother != nullptr) {
            s << "  smoothed:         " << smoothing << "\n";
            writeFigures(s, "    ", smoothedErrors, getSmoothedRightStoreyShare(),
                         getCompetitionScore_m(true), getLag(true));
        }
        s << std::setprecision(2);
        s << "  run time:         " << startup_s + replay_s << " s (start-up " << startup_s << " s, replay "
          << replay_s << " s)\n";
        s << std::setprecision(1);
        s << "  real-time factor: ";
        if (replay_s > 0) {
            s << recording_s / replay_s;
        } else {
            s << "-";
        }
        s << " (" << recording_s << " s of recording)\n";
        out << s.str() << std::flush;
    }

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

    // The error figures of one estimate, values at the summary's value column.
    static void writeFigures(std::ostream& s, const std::string& indent, const Orvel::Statistics<double>& e,
                             const double rightStoreyShare, const double competitionScore_m,
                             const std::optional<LagResult>& lag) {
        const auto label = [&indent](const std::string& name) {
            std::string l = indent + name + ":";
            l.resize(std::max<size_t>(20, l.size() + 1), ' ');
            return l;
        };
        if (e.getCount() == 0) {
            s << label("error") << "none scored\n";
            return;
        }
        s << std::setprecision(2);
        s << label("error median") << e.getMedian() / 100 << " m\n";
        s << label("error 75th pct") << e.getQuantile(0.75) / 100 << " m\n";
        s << label("error max") << e.getMax() / 100 << " m\n";
        s << std::setprecision(1);
        s << label("right storey") << rightStoreyShare * 100 << " % of scored updates\n";
        s << std::setprecision(2);
        s << label("competition score") << competitionScore_m << " m\n";
        s << std::setprecision(1);
        if (lag) {
            s << label("lag") << lag->lag_ms / 1000.0 << " s\n";
            s << std::setprecision(2);
            s << label("error median at lag") << lag->median_cm / 100 << " m\n";
        }
    }

    void addScored(const ReplayUpdate& u) {
        ScoredUpdate s;
        s.cnt = u.cnt;
        s.ts = u.ts;
        s.time_ms = u.time_ms;
        s.est = u.est;
        s.gt = u.gt;
        s.gtTime_ms = u.gtTime_ms;
        s.err_cm = u.err_cm;
        s.estStorey = storeyOf(u.est.z);
        s.gtStorey = storeyOf(u.gt.z);
        errors.add(s.err_cm);
        competitionErrors.add(competitionError_m(s.est, s.gt, s.estStorey, s.gtStorey));
        scored.push_back(s);
        if (csv != nullptr && smoother == nullptr) writeRow(*csv, scored[csvRows++]);
    }

    // Estimates arrive in update order; those of unscored updates find no row.
    void addSmoothed(const std::vector<SmoothedEstimate>& estimates) {
        for (const SmoothedEstimate& e : estimates) {
            while (nextSmoothed < scored.size() && scored[nextSmoothed].cnt < e.update) ++nextSmoothed;
            if (nextSmoothed == scored.size() || scored[nextSmoothed].cnt != e.update) continue;
            ScoredUpdate& s = scored[nextSmoothed++];
            s.smoothed = true;
            s.smoothedEst = e.pos;
            s.smoothedErr_cm = (e.pos - s.gt).length();
            s.smoothedStorey = storeyOf(e.pos.z);
            smoothedErrors.add(s.smoothedErr_cm);
            smoothedCompetitionErrors.add(
                competitionError_m(s.smoothedEst, s.gt, s.smoothedStorey, s.gtStorey));
        }
        while (csv != nullptr && csvRows < scored.size() && scored[csvRows].smoothed)
            writeRow(*csv, scored[csvRows++]);
    }

    void writeRow(std::ostream& out, const ScoredUpdate& s) const {
        std::ostringstream row;
        row << std::fixed << std::setprecision(2);
        row << s.cnt << ',' << s.ts << ',' << s.time_ms << ',' << s.est.x << ',' << s.est.y << ',' << s.est.z
            << ',' << s.gt.x << ',' << s.gt.y << ',' << s.gt.z << ',' << s.err_cm << ',' << s.estStorey << ','
            << s.gtStorey;
        if (s.smoothed) {
            row << ',' << s.smoothedEst.x << ',' << s.smoothedEst.y << ',' << s.smoothedEst.z << ','
                << s.smoothedErr_cm << ',' << s.smoothedStorey;
        } else if (smoother != nullptr) {
            row << ",,,,,";
        }
        row << '\n';
        out << row.str();
    }
};
