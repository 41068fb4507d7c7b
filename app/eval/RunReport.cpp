/*
 * Gathers the scored updates of one replay, writes them as CSV rows and condenses them into a text
 * summary. onUpdate() stores a scored update with its error and storeys; with a smoother,
 * addSmoothed() later fills in the smoothed half of the same entry, found by its update number.
 * The cursors nextSmoothed and csvRows only move forward through scored, so rows leave in update
 * order and just once. Set the smoother first, then the CSV stream, then replay, and call
 * finishSmoothing() at the end, as rows may still be waiting for their estimate.
 */
#include "app/eval/RunReport.h"

#include "app/eval/ReplayUpdate.h"
#include "app/smoothing/Smoother.h"
#include "app/truth/Truth.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace {

// The error figures of one estimate, values at the summary's value column.
void writeFigures(std::ostream& s, const std::string& indent, const Orvel::Statistics<double>& e,
                  const double rightStoreyShare, const double competitionScore_m,
                  const std::optional<LagResult>& lag) {
    // Pads to the value column at 20 characters, or leaves one space after a longer label: with an
    // indent of 4, "error median at lag:" takes 24 characters and is resized to 25.
    const auto label = [&indent](const std::string& name) {
        std::string l = indent + name + ":";
        l.resize(std::max<size_t>(20, l.size() + 1), ' ');
        return l;
    };
    // Without errors there is no median or maximum to print, and the share and score passed in are
    // NaN, so the block ends here.
    if (e.getCount() == 0) {
        s << label("error") << "none scored\n";
        return;
    }
    s << std::setprecision(2);
    // Errors are collected in cm and divided by 100 here, while the competition score already
    // comes in m.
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

} // namespace

void RunReport::writeCsvTo(std::ostream& out, const std::string& method, const std::string& site,
                           const std::string& truth) {
    csv = &out;
    if (!method.empty()) *csv << "# method: " << method << '\n';
    if (!site.empty()) *csv << "# site: " << site << '\n';
    if (!truth.empty()) *csv << "# truth: " << truth << '\n';
    *csv << CSV_HEADER << (smoother != nullptr ? CSV_SMOOTHED_COLUMNS : "") << '\n';
}

void RunReport::smoothWith(Smoother& s) {
    // A header already written would lack the smoothed columns that writeRow() adds once a
    // smoother is set.
    if (csv != nullptr) throw std::logic_error("RunReport::smoothWith() after writeCsvTo()");
    smoother = &s;
    smoothing = s.describe();
}

void RunReport::finishSmoothing() {
    if (smoother == nullptr) return;
    // This writes rows up to the first one without an estimate. The loop after it writes the rest,
    // leaving the smoothed columns empty where no estimate came, so that no scored update lacks
    // its row.
    addSmoothed(smoother->finish());
    while (csv != nullptr && csvRows < scored.size()) writeRow(*csv, scored[csvRows++]);
}

std::optional<LagResult> RunReport::getLag(const bool smoothed) const {
    if (truth == nullptr) return std::nullopt;
    std::vector<TimedEstimate> estimates;
    // Each estimate is paired with the time its ground truth was taken at, not with the update's
    // own time_ms.
    for (const ScoredUpdate& s : scored) {
        if (smoothed && !s.smoothed) continue;
        estimates.push_back({s.gtTime_ms, smoothed ? s.smoothedEst : s.est});
    }
    return Lag::find(*truth, estimates);
}

void RunReport::onUpdate(const ReplayUpdate& u) {
    ++updates;
    // The entry has to be stored before the smoother is asked, because addSmoothed() drops an
    // estimate it finds no entry for. Unscored updates ask the smoother too, as they can settle
    // earlier ones.
    if (u.scored) addScored(u);
    if (smoother != nullptr) addSmoothed(smoother->takeSettled());
}

// With floors at 0 and 400 cm, a height of 200 gives storey 0 and 201 gives storey 1. Without
// floor heights the result is 0.
int RunReport::storeyOf(const float z_cm) const {
    int best = 0;
    for (size_t i = 1; i < storeyHeights_cm.size(); ++i) {
        if (std::fabs(z_cm - storeyHeights_cm[i]) < std::fabs(z_cm - storeyHeights_cm[best]))
            best = static_cast<int>(i);
    }
    return best;
}

double RunReport::getRightStoreyShare() const {
    if (scored.empty()) return std::nan("");
    int right = 0;
    for (const ScoredUpdate& s : scored) right += (s.estStorey == s.gtStorey) ? 1 : 0;
    return static_cast<double>(right) / static_cast<double>(scored.size());
}

double RunReport::getCompetitionScore_m(const bool smoothed) const {
    const Orvel::Statistics<double>& e = smoothed ? smoothedCompetitionErrors : competitionErrors;
    if (e.getCount() == 0) return std::nan("");
    return e.getQuantile(0.75);
}

// Divides by the number of settled updates, not by scored.size(): with 10 scored, 8 settled and 6
// of those right, the share is 0.75.
double RunReport::getSmoothedRightStoreyShare() const {
    if (smoothedErrors.getCount() == 0) return std::nan("");
    int right = 0;
    for (const ScoredUpdate& s : scored) right += (s.smoothed && s.smoothedStorey == s.gtStorey) ? 1 : 0;
    return static_cast<double>(right) / static_cast<double>(smoothedErrors.getCount());
}

void RunReport::writeSummary(std::ostream& out, const std::string& runName, const double startup_s,
                             const double replay_s, const double recording_s,
                             const std::string& incomplete) const {
    // Formatting into a local stream keeps std::fixed and the changing precision from sticking to
    // the caller's stream.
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
        writeFigures(s, "    ", smoothedErrors, getSmoothedRightStoreyShare(), getCompetitionScore_m(true),
                     getLag(true));
    }
    s << std::setprecision(2);
    s << "  run time:         " << startup_s + replay_s << " s (start-up " << startup_s << " s, replay "
      << replay_s << " s)\n";
    s << std::setprecision(1);
    s << "  real-time factor: ";
    // 600 s of recording replayed in 20 s print as 30.0; a replay time of zero prints a dash
    // instead of dividing by it.
    if (replay_s > 0) {
        s << recording_s / replay_s;
    } else {
        s << "-";
    }
    s << " (" << recording_s << " s of recording)\n";
    out << s.str() << std::flush;
}

void RunReport::addScored(const ReplayUpdate& u) {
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
    // An estimate 300 cm aside and two storeys off counts as 3 + 2 * 15 = 33 m.
    competitionErrors.add(competitionError_m(s.est, s.gt, s.estStorey, s.gtStorey));
    scored.push_back(s);
    // With a smoother the row waits, and addSmoothed() or finishSmoothing() writes it.
    if (csv != nullptr && smoother == nullptr) writeRow(*csv, scored[csvRows++]);
}

void RunReport::addSmoothed(const std::vector<SmoothedEstimate>& estimates) {
    // Both lists rise by update number, so one forward pass matches them. With scored updates 3
    // and 7, an estimate for 5 moves the cursor on to 7 and is skipped; the one for 7 then fills
    // that entry.
    for (const SmoothedEstimate& e : estimates) {
        while (nextSmoothed < scored.size() && scored[nextSmoothed].cnt < e.update) ++nextSmoothed;
        if (nextSmoothed == scored.size() || scored[nextSmoothed].cnt != e.update) continue;
        ScoredUpdate& s = scored[nextSmoothed++];
        s.smoothed = true;
        s.smoothedEst = e.pos;
        s.smoothedErr_cm = (e.pos - s.gt).length();
        s.smoothedStorey = storeyOf(e.pos.z);
        smoothedErrors.add(s.smoothedErr_cm);
        smoothedCompetitionErrors.add(competitionError_m(s.smoothedEst, s.gt, s.smoothedStorey, s.gtStorey));
    }
    // Stops at the first row still unsettled, which keeps the rows in update order.
    while (csv != nullptr && csvRows < scored.size() && scored[csvRows].smoothed)
        writeRow(*csv, scored[csvRows++]);
}

void RunReport::writeRow(std::ostream& out, const ScoredUpdate& s) const {
    std::ostringstream row;
    row << std::fixed << std::setprecision(2);
    row << s.cnt << ',' << s.ts << ',' << s.time_ms << ',' << s.est.x << ',' << s.est.y << ',' << s.est.z
        << ',' << s.gt.x << ',' << s.gt.y << ',' << s.gt.z << ',' << s.err_cm << ',' << s.estStorey << ','
        << s.gtStorey;
    if (s.smoothed) {
        row << ',' << s.smoothedEst.x << ',' << s.smoothedEst.y << ',' << s.smoothedEst.z << ','
            << s.smoothedErr_cm << ',' << s.smoothedStorey;
    } else if (smoother != nullptr) {
        // Five empty fields, one for each smoothed column, keep the row as wide as the header.
        row << ",,,,,";
    }
    row << '\n';
    out << row.str();
}
