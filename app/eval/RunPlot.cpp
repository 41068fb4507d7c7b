/*
 * Draws a finished run as one PNG by writing a complete gnuplot script and piping it into a
 * gnuplot process. The script first defines the walls, paths and error distribution as data
 * blocks, then plots one panel per storey, the distribution and a text summary. All storeys feed
 * one common range, so their panels share the same axes. Settings in gnuplot persist from panel to
 * panel, so the order of the script lines matters and later panels undo what earlier ones set.
 * Input positions are in centimetres, the plot is in metres.
 */
#include "app/eval/RunPlot.h"

#include "Orvel/misc/gnuplot/GnuplotString.h"
#include "Orvel/os/Process.h"
#include "Orvel/os/ProcessException.h"
#include "app/building/Helper.h"
#include "app/eval/RunReport.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/geo/Line2.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace {

// gnuplot 5.4 refuses a plot of key entries only ("Assertion failed:
// uses_axis[SECOND_X_AXIS]"); a function that is nowhere defined gives it
// an element that draws nothing.
constexpr const char* NOTHING_TO_PLOT = ", NaN notitle";

// Starts inside out, with the minimum above the maximum, so that the first point sets all four
// limits and empty() can tell that none was added. Holds centimetres.
struct Range {
    float minX = std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = std::numeric_limits<float>::lowest();

    void add(const float x, const float y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    bool empty() const { return minX > maxX; }
};

// A plot element of data block `block`, or only its key entry when the block is empty.
std::string element(const std::string& block, const bool hasData, const std::string& style,
                    const std::string& title) {
    const std::string entry = " with " + style + " title " + Orvel::GnuplotString::title(title);
    return (hasData ? block : "keyentry") + entry;
}

// Uses the same storey test as writeRuns(), so the answer tells whether that block has any points.
bool has(const std::vector<ScoredUpdate>& scored, const int f, const bool groundTruth) {
    for (const ScoredUpdate& u : scored)
        if ((groundTruth ? u.gtStorey : u.estStorey) == f) return true;
    return false;
}

// The label stands in a double-quoted gnuplot string, whose backslashes,
// quotes and backquotes would act: a truth file's name shows them as '?'.
std::string plainText(std::string text) {
    for (char& c : text) {
        // The cast is needed because isalnum() is undefined for negative values, which bytes above
        // 127 have where `char` is signed.
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '/' || c == '-' ||
                           c == '_' || c == ' ' || c == ',' || c == '+';
        if (!plain) c = '?';
    }
    return text;
}

// The figures of the run summary, one per line (gnuplot breaks lines at "\n").
std::string summaryText(const RunReport& report) {
    const Orvel::Statistics<double>& e = report.getErrors();
    std::ostringstream t;
    t << std::fixed << std::setprecision(2);
    // The doubled backslash puts a backslash and an n into the script; a real line break would
    // split the gnuplot string.
    if (!report.getTruthLabel().empty()) t << "truth: " << plainText(report.getTruthLabel()) << "\\n";
    t << "updates: " << report.getUpdates() << " (" << report.getScored().size() << " scored)";
    // Without scored updates there are no errors to take figures from, so only the counts are
    // shown.
    if (!report.getScored().empty()) {
        t << "\\nerror median: " << e.getMedian() / 100 << " m";
        t << "\\nerror 75th percentile: " << e.getQuantile(0.75) / 100 << " m";
        t << "\\nerror maximum: " << e.getMax() / 100 << " m";
        t << std::setprecision(1) << "\\nright storey: " << report.getRightStoreyShare() * 100
          << " % of scored updates";
    }
    return t.str();
}

// One data block of the ground truth (or estimate) positions on storey
// `f`; a blank line breaks the line wherever the path leaves the storey.
void writeRuns(std::ostringstream& s, const std::string& name, const std::vector<ScoredUpdate>& scored,
               const int f, const bool groundTruth, Range& range) {
    s << name << " << EOD\n";
    bool inRun = false;
    for (const ScoredUpdate& u : scored) {
        const int storey = groundTruth ? u.gtStorey : u.estStorey;
        if (storey != f) {
            // Only the first update off the storey writes the blank line. For storeys 0, 0, 1, 1,
            // 0 the block of storey 0 holds two points, one blank line and one point, so no line
            // is drawn across the gap.
            if (inRun) s << '\n';
            inRun = false;
            continue;
        }
        const Point3& p = groundTruth ? u.gt : u.est;
        s << p.x / 100 << ' ' << p.y / 100 << '\n';
        range.add(p.x, p.y);
        inRun = true;
    }
    s << "EOD\n";
}

} // namespace

void RunPlot::write(const std::string& gnuplotProgram, const std::string& file, const std::string& runName,
                    const RunReport& report, const Helper::VordaFloors& floors,
                    Orvel::ProcessSettings settings) {
    // Built before gnuplot is started, so that a failure in here leaves no process behind.
    const std::string script = makeScript(file, runName, report, floors);
    const std::string failed = "gnuplot (" + gnuplotProgram + ") could not draw the plot '" + file + "'";
    Orvel::Gnuplot gp(gnuplotProgram, std::move(settings));
    gp << script;
    try {
        gp.flush();
    } catch (const Orvel::ProcessException& e) {
        throw Exception(failed + ": " + e.what());
    }
    // A successful flush only means that the script was handed over. Whether gnuplot could carry
    // it out shows in how it ends.
    const int status = gp.closeAndWait(60000);
    // The exit code has a meaning only after a normal exit, so that is tested first; an end by a
    // signal counts as a failure too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string last = gp.lastError();
        throw Exception(failed + ": gnuplot ended (" + Orvel::Process::describeStatus(status) + ")" +
                        (last.empty() ? " without a message" : ": " + last));
    }
}

// Runs the conversion makeScript() applies to the name and drops the result, so that a name it
// refuses can be found out before a run instead of after it.
void RunPlot::checkFileName(const std::string& file) {
    Orvel::GnuplotString::fileName(file, FILE_WHAT);
}

std::string RunPlot::makeScript(const std::string& file, const std::string& runName, const RunReport& report,
                                const Helper::VordaFloors& floors) {
    const int numStoreys = floors.numStoreys();
    std::vector<const Floor*> storeys;
    std::vector<float> heights_cm;
    for (int f = 0; f < numStoreys; ++f) {
        // Points into `floors`, which has to stay alive while the script is built.
        storeys.push_back(&floors.storey(f));
        heights_cm.push_back(floors.height(f).cm());
    }
    const std::vector<ScoredUpdate>& scored = report.getScored();

    std::ostringstream s;
    s << std::fixed << std::setprecision(2);

    Range range;
    for (int f = 0; f < numStoreys; ++f) {
        s << "$walls" << f << " << EOD\n";
        for (const Line2& l : storeys[f]->getObstacles()) {
            // The blank line after each pair of points separates the walls; without it gnuplot
            // would join the end of one to the start of the next.
            s << l.p1.x / 100 << ' ' << l.p1.y / 100 << '\n' << l.p2.x / 100 << ' ' << l.p2.y / 100 << "\n\n";
            range.add(l.p1.x, l.p1.y);
            range.add(l.p2.x, l.p2.y);
        }
        s << "EOD\n";
        writeRuns(s, "$gt" + std::to_string(f), scored, f, true, range);
        writeRuns(s, "$est" + std::to_string(f), scored, f, false, range);
    }

    std::vector<double> errors_m;
    for (const ScoredUpdate& u : scored) errors_m.push_back(u.err_cm / 100.0);
    // The distribution gives each error its share by rank, so the errors have to ascend.
    std::sort(errors_m.begin(), errors_m.end());
    s << "$cdf << EOD\n";
    // Lets the curve start at the origin. After it the i-th of n errors gets the share i / n: four
    // errors rise to 0.25, 0.5, 0.75 and 1.
    if (!errors_m.empty()) s << 0.0 << ' ' << 0.0 << '\n';
    for (size_t i = 0; i < errors_m.size(); ++i)
        s << errors_m[i] << ' ' << static_cast<double>(i + 1) / static_cast<double>(errors_m.size()) << '\n';
    s << "EOD\n";

    const Orvel::Statistics<double>& e = report.getErrors();
    const double median_m = e.getMedian() / 100;
    const double p75_m = e.getQuantile(0.75) / 100;
    // At least 1 m, so that the error axis keeps a usable width when all errors are tiny.
    const double max_m = std::max(e.getMax() / 100, 1.0);

    // One panel per storey, then the distribution and the summary, three to a row.
    const int rows = (numStoreys + 2 + 2) / 3;
    // The row count is rounded up: four storeys make six panels in two rows, five make seven
    // panels in three. `noenhanced` keeps characters such as underscores in names from acting as
    // markup.
    s << "set terminal pngcairo size 1800," << (rows == 2 ? 1150 : 575 * rows)
      << " noenhanced font 'Sans,11'\n";
    s << "set output " << Orvel::GnuplotString::fileName(file, FILE_WHAT) << "\n";
    std::ostringstream title;
    title << std::fixed << std::setprecision(2) << runName << ": estimated path against ground truth ("
          << scored.size() << " scored updates";
    if (!scored.empty()) title << ", median error " << median_m << " m";
    title << ")";
    s << "set multiplot layout " << rows << ",3 title " << Orvel::GnuplotString::title(title.str())
      << " font 'Sans,14'\n";
    s << "set grid lc '#dddddd'\n";
    s << "set key outside bottom center horizontal\n";

    // With neither walls nor updates a square of 1 m stands in, since the untouched limits would
    // give a reversed and absurdly large axis. With the margin of 2 m it runs from -2 to 3.
    if (range.empty()) range.add(0, 0), range.add(100, 100);
    // Equal length for a metre on both axes, so that the floor plan is not distorted.
    s << "set size ratio -1\n";
    s << "set xrange [" << range.minX / 100 - 2 << ":" << range.maxX / 100 + 2 << "]\n";
    s << "set yrange [" << range.minY / 100 - 2 << ":" << range.maxY / 100 + 2 << "]\n";
    s << "set xlabel 'x [m]'\nset ylabel 'y [m]'\n";
    for (int f = 0; f < numStoreys; ++f) {
        // The precision sticks to the stream, so it is set back to 2 right after the height for
        // the numbers that follow.
        s << "set title 'storey " << f << " (floor at " << std::setprecision(1) << heights_cm[f] / 100
          << std::setprecision(2) << " m)'\n";
        // An empty block is drawn as a key entry only, so that every panel has the same legend.
        const bool walls = !storeys[f]->getObstacles().empty();
        const bool gt = has(scored, f, true);
        const bool est = has(scored, f, false);
        s << "plot " << element("$walls" + std::to_string(f), walls, "lines lc '#999999' lw 1", "walls")
          << ", " << element("$gt" + std::to_string(f), gt, "lines lc '#009900' lw 2.5", "ground truth")
          << ", "
          << element("$est" + std::to_string(f), est, "linespoints lc '#0044cc' lw 1 pt 7 ps 0.35",
                     "estimate")
          << (walls || gt || est ? "" : NOTHING_TO_PLOT) << "\n";
    }

    // Error and share have different units, so the equal scaling of the floor plans must be lifted
    // here.
    s << "set size noratio\n";
    s << "set title 'cumulative distribution of the position error'\n";
    s << "set xlabel 'error [m]'\nset ylabel 'share of scored updates'\n";
    // Slightly above 1, so that the top of the curve does not lie on the frame.
    s << "set xrange [0:" << max_m * 1.3 << "]\nset yrange [0:1.02]\n";
    s << "set key inside top left\n";
    if (!scored.empty()) {
        // Vertical lines from the error axis up to the shares 0.5 and 0.75, each labelled at its
        // upper end.
        s << "set arrow 1 from " << median_m << ",0 to " << median_m << ",0.5 nohead dt 3 lc '#cc4400'\n";
        s << "set arrow 2 from " << p75_m << ",0 to " << p75_m << ",0.75 nohead dt 3 lc '#cc4400'\n";
        s << "set label 1 sprintf('median %.2f m', " << median_m << ") at " << median_m
          << ",0.5 offset 1,-1\n";
        s << "set label 2 sprintf('75th pct %.2f m', " << p75_m << ") at " << p75_m << ",0.75 offset 1,-1\n";
    }
    s << "plot " << element("$cdf", !scored.empty(), "steps lc '#0044cc' lw 2", "error CDF")
      << (scored.empty() ? NOTHING_TO_PLOT : "") << "\n";

    // Arrows, labels and axes would otherwise carry over into the summary panel, which is to show
    // text only.
    s << "unset arrow\nunset label\nunset border\nunset tics\nunset grid\nunset xlabel\nunset ylabel\n";
    s << "set title 'summary'\n";
    // Double quotes are needed for gnuplot to turn the `\n` in the summary into line breaks. That
    // is also why the truth label is reduced to plain characters beforehand.
    s << "set label 1 \"" << summaryText(report) << "\" at graph 0.15,0.9 left front font 'Sans,12'\n";
    // A label appears only with a plot, so one that draws nothing, over a fixed range, brings the
    // text onto the page.
    s << "plot [0:1] [0:1] NaN notitle\n";
    s << "unset multiplot\n";
    // Closes the PNG, so that it is complete before gnuplot ends.
    s << "set output\n";
    return s.str();
}
