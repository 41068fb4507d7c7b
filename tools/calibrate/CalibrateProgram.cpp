/*
 * Learns a radio survey from recorded walks and writes it as a CSV file, with a fingerprint file
 * and a pressure reference beside it when asked. The command line becomes an Options object, whose
 * options are checked against each other once they are all read; run then finds the recordings,
 * compares the outputs with the inputs, and only after that reads the data. The storeys come
 * either from a site file or from options, and are held as three lists: the term for the loss
 * between storeys, the heights to put access points on, and the names for the survey. Fitting
 * turns the observations into one list of outcomes, which the reports and the survey writer both
 * walk through. An outcome with a non-empty leftOut reason has no fit to be read, so each of them
 * tests that first.
 */
#include "tools/calibrate/CalibrateProgram.h"

#include "Orvel/fs/ReplacingWrite.h"
#include "app/output/RunFiles.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/radio/WiFiEvaluation.h"
#include "app/radio/calibration/Calibration.h"
#include "app/reader/NumberText.h"
#include "app/site/FingerprintFile.h"
#include "app/site/SiteFile.h"
#include "app/site/SurveyFile.h"
#include "tools/calibrate/PressureReference.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace calibrate {

namespace {

// Fixed-point text with the given number of decimals, so text(379.6, 0) gives "380". snprintf
// stops at the end of the buffer, so an extremely large value is cut short instead of written past
// it.
std::string text(const double v, const int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
    return buf;
}

// Reads a comma-separated list of heights in cm and refuses it unless each is greater than the one
// before. The name serves only the messages, so that --heights and --storey-bounds can share the
// check.
std::vector<double> rising(const std::string& name, const std::string& v) {
    std::vector<double> res;
    for (const std::string& p : toolcli::splitCommas(v)) {
        float f = 0;
        if (!NumberText::toFloat(p, f))
            throw UsageError(name + " '" + v + "': '" + p +
                             "' is not a number; expected cm separated by commas");
        // Equal heights are refused as well: "0,380,380" fails at its third entry. Heights are
        // later looked up by value to find their storey, and two equal ones could not be told
        // apart. The test for an empty list keeps back() from being called before there is a first
        // height.
        if (!res.empty() && f <= res.back())
            throw UsageError(name + " '" + v + "': expected strictly rising heights");
        res.push_back(f);
    }
    return res;
}

// Takes plain heights or NAME=H pairs: "-2=-900,-1=-450,0=0" gives the names -2, -1, 0 and the
// heights -900, -450, 0. The names are cleared first, so a second --heights replaces the first
// instead of adding to it.
void parseHeights(const std::string& v, Options& o) {
    std::vector<std::string> values;
    o.storeyNames.clear();
    const std::vector<std::string> parts = toolcli::splitCommas(v);
    for (const std::string& p : parts) {
        const size_t eq = p.find('=');
        // Each entry is compared with the first one, which thus decides the form of the list:
        // "0,B=380" is refused at its second entry.
        if ((eq != std::string::npos) != (parts.front().find('=') != std::string::npos))
            throw UsageError("--heights '" + v + "': expected either all entries NAME=H or none");
        if (eq == std::string::npos) {
            values.push_back(p);
            continue;
        }
        // The name ends at the first '='. Whatever follows it, a further '=' included, is left to
        // the number check in rising.
        const std::string name = p.substr(0, eq);
        if (name.empty()) throw UsageError("--heights '" + v + "': '" + p + "' has an empty storey name");
        // Survey rows refer to a storey by its name, so a name may stand for one height only.
        for (const std::string& seen : o.storeyNames)
            if (seen == name)
                throw UsageError("--heights '" + v + "': storey name '" + name + "' given twice");
        o.storeyNames.push_back(name);
        values.push_back(p.substr(eq + 1));
    }
    std::string joined;
    for (const std::string& s : values) joined += (joined.empty() ? "" : ",") + s;
    o.heights_cm = rising("--heights", joined);
}

// Turns heights into whole cm and refuses the others, such as 380.5. The range is tested before
// the cast, which would be undefined for a value that an int cannot hold; infinities fail the
// range test, and a NaN fails the comparison with its own floor.
std::vector<int> wholeCm(const std::string& name, const std::vector<double>& values) {
    std::vector<int> res;
    for (const double v : values) {
        if (v != std::floor(v) || std::abs(v) > SiteFile::MAX_HEIGHT_cm)
            throw UsageError(name + ": " + text(v, 2) + " is no whole number of cm from -100000 to 100000");
        res.push_back(static_cast<int>(v));
    }
    return res;
}

// The storey term of --storey-bounds, or 350 cm per storey.
std::vector<SiteStorey> termWithoutSite(const Options& o) {
    if (o.storeyBounds_cm.empty()) return calibration::defaultStoreys();
    return calibration::storeysFromBounds(o.storeyBounds_cm);
}

// Without a site, the term and the heights come from separate options, and the names stay empty
// unless --heights gave them. With a site, all three lists come from its storeys, in the same
// order, so that one index serves them all. Later code uses an empty heights list as the sign that
// no storey heights are known.
SurveyStoreys surveyStoreys(const Options& o, std::ostream& out) {
    SurveyStoreys s;
    if (o.site.empty()) {
        s.term = termWithoutSite(o);
        s.heights_cm = o.heights_cm;
        for (size_t k = 0; k < o.storeyNames.size(); ++k) {
            SiteStorey named;
            named.name = o.storeyNames[k];
            // A site storey holds whole cm, so 380.4 is rounded to 380 here, while heights_cm
            // keeps 380.4 for the fit and for the lookups by height.
            named.height_cm = static_cast<int>(std::lround(o.heights_cm[k]));
            s.named.push_back(named);
        }
        return s;
    }
    // The site's own survey is left out of the reading, so a site can be named here before the
    // survey that this run makes for it exists.
    const Site site = SiteFile::read(o.site, SiteFile::WalkFolders::MayBeMissing, SiteFile::Survey::LeftOut);
    s.term = site.storeys;
    s.named = site.storeys;
    out << "storeys of the site " << site.name << " (" << o.site << "):";
    for (size_t k = 0; k < site.storeys.size(); ++k) {
        const SiteStorey& st = site.storeys[k];
        s.heights_cm.push_back(st.height_cm);
        out << (k == 0 ? " " : ", ") << st.name << " at " << st.height_cm << " cm";
        // The first storey is printed without a lower bound; bounds are given from the second
        // storey on.
        if (k > 0) out << " (from " << st.lowest_z_cm << " cm up)";
    }
    out << "\n";
    return s;
}

// The first test asks the file system, so two names linked to the same file count as one. It
// yields false when a file is not there, as an output may not be yet; then the paths themselves
// are compared, with the parts that exist resolved.
bool samePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

// Throws when an output would replace one of the inputs gathered here or another output. It has to
// run before the first write, since a recording overwritten by its own survey could not be had
// back.
void refuseInputAsOutput(const Options& o, const std::vector<calibration::RecordingFolder>& recs) {
    std::vector<std::string> inputs;
    // The folder goes in along with its two files, so naming a recording folder itself as an
    // output is reported as an input too.
    for (const calibration::RecordingFolder& r : recs)
        inputs.insert(inputs.end(), {r.folder, r.log, r.truth});
    if (!o.beacons.empty()) inputs.push_back(o.beacons);
    if (!o.site.empty()) inputs.push_back(o.site);
    const auto refuse = [&](const std::string& output, const std::string& what) {
        for (const std::string& in : inputs)
            if (samePath(output, in))
                throw std::runtime_error(output + ": is an input (" + in + "); expected a new file for the " +
                                         what);
        // With an error code, an output that does not exist yet simply counts as no folder instead
        // of throwing.
        std::error_code ec;
        if (std::filesystem::is_directory(output, ec))
            throw std::runtime_error(output + ": is a folder; expected a file for the " + what);
    };
    refuse(o.out, "survey");
    if (!o.fingerprints.empty()) {
        refuse(o.fingerprints, "fingerprints");
        // The files are written one after the other, so with a shared path the later one would
        // replace the survey.
        if (samePath(o.fingerprints, o.out))
            throw std::runtime_error(o.fingerprints + ": is also the survey (--out); expected another file");
    }
    if (o.pressure.empty()) return;
    refuse(o.pressure, "pressure reference");
    // The fingerprints are optional, and their empty path is passed over before the comparison.
    for (const std::string& other : {o.out, o.fingerprints})
        if (!other.empty() && samePath(o.pressure, other))
            throw std::runtime_error(o.pressure + ": is also written as the survey or the fingerprints; "
                                                  "expected another file for --pressure");
}

// Keeps the beacon rows of the --beacons file and only counts the rest for the message. The storey
// names in that file are looked up among those of --site or --heights, so the storeys must be
// settled before this is called. Without --beacons the list is empty.
std::vector<calibration::KnownBeacon> readBeacons(const Options& o, const SurveyStoreys& storeys,
                                                  std::ostream& out) {
    std::vector<calibration::KnownBeacon> res;
    if (o.beacons.empty()) return res;
    size_t other = 0;
    for (const SurveyRecord& r : SurveyFile::read(o.beacons, storeys.named)) {
        if (r.kind == SurveyRecord::Kind::Beacon)
            res.push_back(r);
        else
            ++other;
    }
    out << o.beacons << ": " << res.size() << " beacons of known position";
    if (other > 0) out << " (" << other << " WiFi rows not used)";
    out << "\n";
    return res;
}

std::string describe(const calibration::Fit& f) {
    return "x " + text(f.x_cm, 0) + " y " + text(f.y_cm, 0) + " z " + text(f.z_cm, 0) + " cm (storey " +
           std::to_string(f.storey) + "), tx " + text(f.tx_dBm, 1) + " dBm, exponent " + text(f.exponent, 2) +
           ", rmse " + text(f.rmse_dB, 1) + " dB";
}

std::string learntFrom(const Options& o) {
    return "learnt by orvel-calibrate from " + std::to_string(o.folders.size()) + " recordings";
}

// Falls back to the height where the storeys have no names: with the heights 0 and 380, storey 1
// is called "at 380 cm".
std::string storeyName(const SurveyStoreys& storeys, const size_t k) {
    return k < storeys.named.size() ? storeys.named[k].name : "at " + text(storeys.heights_cm[k], 0) + " cm";
}

// What the survey assumed about the storeys: the walks' scans on each, the
// ones left without access points but where the data demands them, and how
// many access points went on each.
void reportStoreys(std::ostream& out, const calibration::StoreyVisits& visits, const SurveyStoreys& storeys,
                   const std::vector<calibration::Outcome>& outcomes, const Options& o) {
    // Without storey heights no access point was put on one, so there is nothing to count.
    if (storeys.heights_cm.empty()) return;
    std::vector<size_t> aps(storeys.heights_cm.size(), 0), avoided(storeys.heights_cm.size(), 0);
    // Compares exactly, which works as long as the fit hands back the very value it was given in
    // heights_cm; a rounded height would not be found. A height that is not listed yields the size
    // of the list, which the callers test before they use it as an index.
    const auto indexOf = [&](const double z_cm) {
        for (size_t k = 0; k < storeys.heights_cm.size(); ++k)
            if (storeys.heights_cm[k] == z_cm) return k;
        return storeys.heights_cm.size();
    };
    for (const calibration::Outcome& r : outcomes) {
        if (!r.leftOut.empty() || !r.snapped) continue;
        if (const size_t k = indexOf(r.snapped->z_cm); k < aps.size()) ++aps[k];
        // An access point put on 380 cm that would fit better on 720 cm counts as an access point
        // of the first height and as avoided at the second.
        if (r.avoided)
            if (const size_t k = indexOf(r.avoided->z_cm); k < avoided.size()) ++avoided[k];
    }
    out << "storeys:";
    // The visits are read by the same index as the heights, so they must have been worked out from
    // the same list; run uses one settings object for both.
    for (size_t k = 0; k < aps.size(); ++k) {
        out << (k == 0 ? " " : "; ") << storeyName(storeys, k) << ": " << visits.scans[k]
            << " scans of the walks" << (visits.visited[k] ? "" : " (not visited)") << ", " << aps[k]
            << " access points";
        if (avoided[k] > 0) out << " (" << avoided[k] << " more would fit better there)";
    }
    out << "\n";
    // A cut of 0 treats every storey alike, so there is no assumption to report.
    if (o.unvisitedCostCut <= 0) return;
    std::string excluded;
    for (size_t k = 0; k < aps.size(); ++k)
        if (!visits.visited[k]) excluded += (excluded.empty() ? "" : ", ") + storeyName(storeys, k);
    // The least number of scans is taken from default settings, which holds because run leaves
    // that setting untouched. If run ever sets it, this message has to be given the value in use.
    // The share is printed in percent: 0.3 becomes 30.
    out << "assumed: access points on the storeys the walks visited (at least "
        << calibration::CalibrationSettings{}.minVisitScans
        << " scans standing on it); on another only where that cuts the fit's cost by "
        << text(100 * o.unvisitedCostCut, 0)
        << " % (--unvisited-cost-cut); not visited: " << (excluded.empty() ? "none" : excluded) << "\n";
}

// Prints what each recording gave, then each transmitter with its fit or the reason it was left
// out. The closing line is printed before the survey is written, so it announces the write and
// does not confirm it.
void report(std::ostream& out, const calibration::Observations& obs,
            const std::vector<calibration::Outcome>& outcomes, const Options& o) {
    for (const calibration::RecordingCounts& c : obs.recordings) {
        out << c.folder << ": " << c.scans << " WiFi scans, " << c.readings << " readings placed, "
            << c.beaconSightings << " beacon sightings placed, " << c.outsideTruth
            << " outside the true trajectory's time span (not used)\n";
    }
    size_t fitted = 0;
    for (const calibration::Outcome& r : outcomes) {
        out << r.kind << " " << r.address << ": " << r.readings << " readings in " << r.scans
            << " scans, spread " << text(r.spread_m, 1) << " m";
        if (!r.leftOut.empty()) {
            out << ": left out: " << r.leftOut << "\n";
            continue;
        }
        ++fitted;
        // The fit is read without a test of its own: an outcome with no reason for being left out
        // must carry one.
        out << "\n  fitted: " << describe(*r.fit) << "\n";
        if (r.snapped) out << "  at the storey height: " << describe(*r.snapped) << "\n";
    }
    out << fitted << " of " << outcomes.size() << " transmitters fitted, " << outcomes.size() - fitted
        << " left out; writing " << o.out << "\n";
}

// Storeys without a reading are still listed, so that a gap in the walks shows. Three decimals are
// needed because storeys differ little: near the ground, 3.5 m of height is roughly 0.4 hPa.
void reportPressure(std::ostream& out, const std::vector<StoreyPressure>& reference,
                    const std::string& file) {
    out << "pressure reference (readings within " << text(calibration::Standing::ON_STOREY_cm, 0)
        << " cm of a storey's height by the truth, the median per storey):";
    for (size_t k = 0; k < reference.size(); ++k) {
        const StoreyPressure& p = reference[k];
        out << (k == 0 ? " " : "; ") << p.storey << ": ";
        if (p.samples == 0)
            out << "no reading (left out)";
        else
            out << text(p.hPa, 3) << " hPa from " << p.samples << " readings of " << p.walks << " walks";
    }
    out << "; writing " << file << "\n";
}

// A write that fails (a full disk) leaves the file as it was, never a part of it.
void writeText(const std::string& path, const std::string& what, const std::string& text) {
    // The file is written at the resolved path, while the message names the path as the user typed
    // it.
    Orvel::writeFileReplacing<std::runtime_error>(RunFiles::resolvedPath(path), text,
                                                  "the " + what + " file '" + path + "'");
}

// Builds one survey row per fitted transmitter; those left out become comment lines with their
// reason, so the file itself tells why an address is absent.
void write(const Options& o, const SurveyStoreys& storeys, const std::vector<calibration::Outcome>& outcomes,
           const std::vector<calibration::KnownBeacon>& known) {
    std::vector<SurveyRecord> rows;
    std::vector<std::string> comments = {learntFrom(o)};
    for (const calibration::Outcome& r : outcomes) {
        if (!r.leftOut.empty()) {
            comments.push_back("left out " + r.kind + " " + r.address + ": " + r.leftOut);
            continue;
        }
        const calibration::Fit& f = r.chosen();
        SurveyRecord row;
        // Any kind other than "beacon" is written as WiFi, so a new kind of transmitter needs a
        // case of its own here.
        row.kind = r.kind == "beacon" ? SurveyRecord::Kind::Beacon : SurveyRecord::Kind::Wifi;
        row.address = r.address;
        row.label = "fit n=" + std::to_string(r.readings) + " rmse=" + text(f.rmse_dB, 1) + "dB";
        row.x_cm = f.x_cm;
        row.y_cm = f.y_cm;
        // Survey heights are whole cm, so a free fit at 379.6 is written as 380. The exact value
        // stays in the fit, and the storey lookup below compares that one, not the rounded one.
        row.z_cm = static_cast<int>(std::lround(f.z_cm));
        row.tx_dBm = f.tx_dBm;
        row.pathLossExponent = f.exponent;
        if (row.kind == SurveyRecord::Kind::Beacon) {
            // A beacon's height and storey are taken over from the --beacons file instead of the
            // fit. Should an address stand there more than once, the last row decides.
            for (const calibration::KnownBeacon& b : known)
                if (b.address == r.address) row.storey = b.storey, row.z_cm = b.z_cm;
        } else if (r.snapped && !storeys.named.empty()) {
            // The storey is named only when the chosen height is exactly one of the storey
            // heights; otherwise the row keeps its plain z.
            for (size_t k = 0; k < storeys.heights_cm.size(); ++k)
                if (storeys.heights_cm[k] == f.z_cm) row.storey = storeys.named[k].name;
        }
        rows.push_back(row);
    }
    writeText(o.out, "survey", SurveyFile::format(rows, comments));
}

} // namespace

// Asks a default-built WiFi model, so the number is kept in one place and this default follows it.
double Options::definedStoreyLoss_dB() {
    return WiFiEvaluation::Model{}.storeyLoss_dB;
}

// The defaults of --min-scans, --min-spread and --storey-loss are taken from a default-built
// Options and follow it. The 350 cm per storey and the 20 scans of a visit are plain text and have
// to be changed by hand along with the code.
std::string CalibrateProgram::usage() {
    const Options d;
    return std::string("Usage: ") + PROG +
           " DIR... --out SURVEY.csv [OPTION]...\n"
           "Learns the radio survey from recordings with known positions. Each DIR holds a\n"
           "sensor log (its only .csv besides truth.csv and reference.csv) and truth.csv\n"
           "(time_ms,x_cm,y_cm,z_cm on the log's clock). Per WiFi access point its position,\n"
           "power at 1 m and path-loss exponent are fitted to the path-loss model the\n"
           "filter scores with, storey loss included; per beacon of --beacons its power and\n"
           "exponent at its known position.\n"
           "\n"
           "  -o, --out FILE          the survey to write (never one of the inputs)\n"
           "      --fingerprints FILE also write every scan at its true position, the\n"
           "                          fingerprints a site names (never one of the inputs)\n"
           "      --site FILE         the site the survey is for: its storeys give the storey\n"
           "                          term, every access point is put on the height of the\n"
           "                          storey that fits best and the survey names the storey\n"
           "                          (the site's survey file is not read)\n"
           "      --heights LIST      without --site: storey heights in cm, such as\n"
           "                          0,380,720,1060, or\n"
           "                          NAME=H pairs, such as -2=-900,-1=-450,0=0; every access\n"
           "                          point is put on the storey height that fits best (the\n"
           "                          free z is reported too); with names the survey gives\n"
           "                          the storey name instead of z_cm\n"
           "      --storey-bounds LIST  without --site: lowest height in whole cm of storeys\n"
           "                          1, 2, ... for the storey term (default 350 cm per\n"
           "                          storey, the bundled building's)\n"
           "      --beacons FILE      a survey file whose beacon rows give known positions (its\n"
           "                          storey names those of --site or --heights)\n"
           "      --min-scans N       leave out transmitters heard in fewer scans (default " +
           std::to_string(d.minScans) +
           ")\n"
           "      --min-spread M      leave out access points heard from positions spread\n"
           "                          less than M metres around their centre (default " +
           text(d.minSpread_m, 1) +
           ")\n"
           "      --storey-loss DB    WiFi loss per storey of the model fitted (default " +
           text(d.storeyLoss_dB, 0) +
           ", the\n"
           "                          defined model's; match the method the survey is for)\n"
           "      --pressure FILE     with --site or --heights: also write the pressure\n"
           "                          reference, per storey the median barometer reading\n"
           "                          while the truth has the walker on it (never one of the\n"
           "                          inputs)\n"
           "      --unvisited-cost-cut F  with --site or --heights: an access point goes on a\n"
           "                          storey the walks did not visit (fewer than 20 scans\n"
           "                          standing on it) only where that cuts the fit's cost\n"
           "                          by the share F (0 to 1) below the best visited\n"
           "                          storey's; 1: visited storeys only (default 0: every\n"
           "                          storey alike)\n"
           "  -h, --help              this text\n"
           "      --version           the program's name and version\n"
           "\n"
           "Exit status: 0 on success, 1 when an input cannot be read or the survey cannot\n"
           "be written, 2 on a bad command line.\n";
}

// Ties each option to the field it fills. The handlers hold references into the Options, so that
// object must stay alive and in place until the command line has been parsed.
void CalibrateProgram::define(toolcli::CommandLine& cl, Options& o) {
    // An empty path means "not given" in the rest of the program, so an empty value is refused
    // here instead of being taken for a missing option. The option's name is copied into the
    // handler, which outlives this call's parameter.
    const auto nonEmpty = [](const std::string& option, std::string& into) {
        return [option, &into](const std::string& v) {
            if (v.empty()) throw UsageError("option '" + option + "' needs a non-empty value");
            into = v;
        };
    };
    cl.flag("-h,--help", [&o] { o.help = true; });
    cl.flag("--version", [&o] { o.version = true; });
    cl.option("-o,--out", nonEmpty("--out", o.out));
    cl.option("--fingerprints", nonEmpty("--fingerprints", o.fingerprints));
    cl.option("--beacons", nonEmpty("--beacons", o.beacons));
    cl.option("--pressure", nonEmpty("--pressure", o.pressure));
    cl.option("--site", nonEmpty("--site", o.site));
    cl.option("--heights", [&o](const std::string& v) { parseHeights(v, o); });
    // The bounds pass both checks: first strictly rising, then whole cm, as site storeys hold
    // them.
    cl.option("--storey-bounds", [&o](const std::string& v) {
        o.storeyBounds_cm = wholeCm("--storey-bounds", rising("--storey-bounds", v));
    });
    cl.option("--min-scans", [&o](const std::string& v) {
        o.minScans = static_cast<size_t>(toolcli::number("--min-scans", v, 1, 1e6, true));
    });
    cl.option("--min-spread",
              [&o](const std::string& v) { o.minSpread_m = toolcli::number("--min-spread", v, 0, 1000); });
    cl.option("--storey-loss",
              [&o](const std::string& v) { o.storeyLoss_dB = toolcli::number("--storey-loss", v, 0, 50); });
    cl.option("--unvisited-cost-cut", [&o](const std::string& v) {
        o.unvisitedCostCut = toolcli::number("--unvisited-cost-cut", v, 0, 1);
    });
    cl.arguments([&o](const std::string& v) {
        if (v.empty()) throw UsageError("an empty argument: expected the name of a recording folder");
        o.folders.push_back(v);
    });
}

// The options may come in any order, so rules between two of them can only be tested after the
// whole line has been read.
Options CalibrateProgram::parse(const std::vector<std::string>& args) {
    Options o;
    toolcli::CommandLine cl(PROG);
    define(cl, o);
    cl.parse(args);
    // Returned before the checks, so that --help and --version work without a folder or --out.
    if (o.help || o.version) return o;
    if (o.folders.empty()) throw UsageError("no recording folder given; expected at least one DIR");
    if (o.out.empty()) throw UsageError("no --out given; expected the survey file to write");
    if (!o.site.empty() && (!o.heights_cm.empty() || !o.storeyBounds_cm.empty()))
        throw UsageError("--site gives the storeys, their heights and bounds; expected no --heights or "
                         "--storey-bounds with it");
    if (!o.pressure.empty() && o.site.empty() && o.heights_cm.empty())
        throw UsageError(
            "--pressure learns the pressure of each storey; expected --site or --heights with it");
    // Only a cut above 0 needs storey heights; an explicit 0 is the default and passes without
    // them.
    if (o.unvisitedCostCut > 0 && o.site.empty() && o.heights_cm.empty())
        throw UsageError("--unvisited-cost-cut puts access points on storey heights; expected --site or "
                         "--heights with it");
    // The position in --heights doubles as the storey number, so each height must lie in the
    // storey of that number in the loss term. With 350 cm per storey, 0,380,720,1060 fall into
    // storeys 0, 1, 2 and 3, but 0,300 is refused because 300 still lies in storey 0. With --site
    // the list is empty here and nothing is tested.
    const std::vector<SiteStorey> term = termWithoutSite(o);
    for (size_t k = 0; k < o.heights_cm.size(); ++k) {
        const int storey = Site::storeyOf(term, o.heights_cm[k]);
        if (storey != static_cast<int>(k))
            throw UsageError("--heights: height " + text(o.heights_cm[k], 0) + " (entry " +
                             std::to_string(k + 1) + ") lies in storey " + std::to_string(storey) +
                             " of the storey term; expected storey " + std::to_string(k) +
                             " (give --storey-bounds with the lowest height of each storey above the first)");
    }
    return o;
}

// The body runs with the Options that parse returned. All recordings are located and the outputs
// checked first, so a wrong path ends the run before the long part of the work.
int CalibrateProgram::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return toolcli::run(PROG, args, usage(), out, err, parse, [&](const Options& o) {
        std::vector<calibration::RecordingFolder> recs;
        for (const std::string& f : o.folders) recs.push_back(calibration::RecordingFolder::find(f));
        refuseInputAsOutput(o, recs);
        const SurveyStoreys storeys = surveyStoreys(o, out);
        const std::vector<calibration::KnownBeacon> known = readBeacons(o, storeys, out);

        calibration::Observations obs;
        // Reading needs the known beacons, whose sightings are placed against them, so the
        // --beacons file comes first. The observations of all recordings gather in one object and
        // are fitted together.
        for (const calibration::RecordingFolder& r : recs) obs.read(r, known);
        calibration::CalibrationSettings s;
        // The WiFi loss per storey can be set on the command line, while beacons keep that of
        // their own model. Both use the same storey term, so a wall of storeys lies between the
        // same heights for either kind.
        s.wifi.storeyLoss_dB = o.storeyLoss_dB;
        s.wifi.storeys = storeys.term;
        s.beacons.storeyLoss_dB = BeaconEvaluation::Model{}.storeyLoss_dB;
        s.beacons.storeys = s.wifi.storeys;
        // beacons send far weaker than access points, each kind at its own power
        s.beacons.priorTxSpread_dB = 0.0;
        s.minScans = o.minScans;
        s.minSpread_m = o.minSpread_m;
        s.heights_cm = storeys.heights_cm;
        s.unvisitedCostCut = o.unvisitedCostCut;
        const std::vector<calibration::Outcome> outcomes = calibration::Calibration::fitAll(obs, known, s);

        report(out, obs, outcomes, o);
        // The visits are worked out with the same settings as the fit, so the counts match the
        // storeys that the fit chose from.
        reportStoreys(out, calibration::StoreyVisits::of(obs, s), storeys, outcomes, o);
        // The survey is written first. If a later step throws, such as learning the pressure, the
        // survey stays in place.
        write(o, storeys, outcomes, known);
        if (!o.fingerprints.empty()) {
            out << obs.fingerprints.size() << " fingerprints; writing " << o.fingerprints << "\n";
            writeText(o.fingerprints, "fingerprints",
                      FingerprintFile::format(obs.fingerprints, {learntFrom(o)}));
        }
        // parse has made sure that --pressure comes with --site or --heights, so there are storeys
        // to sort the readings into.
        if (!o.pressure.empty()) {
            const std::vector<StoreyPressure> reference = PressureReference::learn(recs, storeys);
            reportPressure(out, reference, o.pressure);
            writeText(o.pressure, "pressure reference", PressureFile::format(reference, {learntFrom(o)}));
        }
    });
}

} // namespace calibrate
