#pragma once

// The orvel-calibrate program as a function, so that its exit statuses can
// be tested: 0 on success, 1 when an input cannot be read or the survey
// cannot be written, 2 on a malformed command line. The per-transmitter
// report goes to `out`, messages to `err`.

#include "app/radio/BeaconEvaluation.h"
#include "app/radio/WiFiEvaluation.h"
#include "app/radio/calibration/Calibration.h"
#include "app/radio/calibration/SurveyCsv.h"
#include "app/reader/NumberText.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace calibrate {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    bool help = false;
    std::vector<std::string> folders;
    std::string out;
    std::string beacons;
    // storey heights, and their names when given as NAME=H
    std::vector<double> heights_cm;
    std::vector<std::string> storeyNames;
    // lowest heights of storeys 1, 2, ...; empty: the program's 350 cm per storey
    std::vector<double> storeyBounds_cm;
    size_t minScans = 20;
    double minSpread_m = 2.0;
    double storeyLoss_dB = WiFiEvaluation::Model{}.storeyLoss_dB;
};

class CalibrateProgram {
public:
    static constexpr const char* PROG = "orvel-calibrate";

    static std::string usage() {
        const Options d;
        return std::string("Usage: ") + PROG +
               " DIR... --out SURVEY.csv [OPTION]...\n"
               "Learns the radio survey from recordings with known positions. Each DIR holds a\n"
               "sensor log (its only .csv besides truth.csv) and truth.csv\n"
               "(time_ms,x_cm,y_cm,z_cm on the log's clock). Per WiFi access point its position,\n"
               "power at 1 m and path-loss exponent are fitted to the path-loss model the\n"
               "filter scores with, storey loss included; per beacon of --beacons its power and\n"
               "exponent at its known position.\n"
               "\n"
               "  -o, --out FILE          the survey to write (never one of the inputs)\n"
               "      --heights LIST      storey heights in cm, such as 0,380,720,1060, or\n"
               "                          NAME=H pairs, such as -2=-900,-1=-450,0=0; every access\n"
               "                          point is put on the storey height that fits best (the\n"
               "                          free z is reported too); with names the survey gives\n"
               "                          the storey name instead of z_cm\n"
               "      --storey-bounds LIST  lowest height in cm of storeys 1, 2, ... for the\n"
               "                          storey term (default 350 cm per storey, the program's)\n"
               "      --beacons FILE      a survey file whose beacon rows give known positions\n"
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
               "  -h, --help              this text\n"
               "\n"
               "Exit status: 0 on success, 1 when an input cannot be read or the survey cannot\n"
               "be written, 2 on a bad command line.\n";
    }

    static Options parse(const std::vector<std::string>& args) {
        Options o;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            std::string name = a, value;
            bool inlineValue = false;
            if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
                name = a.substr(0, a.find('='));
                value = a.substr(a.find('=') + 1);
                inlineValue = true;
            }
            auto next = [&]() -> std::string {
                if (inlineValue) return value;
                if (i + 1 >= args.size()) throw UsageError("option '" + name + "' needs a value");
                return args[++i];
            };
            if (name == "-h" || name == "--help")
                o.help = true;
            else if (name == "-o" || name == "--out")
                o.out = nonEmpty(name, next());
            else if (name == "--beacons")
                o.beacons = nonEmpty(name, next());
            else if (name == "--heights")
                parseHeights(next(), o);
            else if (name == "--storey-bounds")
                o.storeyBounds_cm = rising("--storey-bounds", next());
            else if (name == "--min-scans")
                o.minScans = static_cast<size_t>(number("--min-scans", next(), 1, 1e6, true));
            else if (name == "--min-spread")
                o.minSpread_m = number("--min-spread", next(), 0, 1000, false);
            else if (name == "--storey-loss")
                o.storeyLoss_dB = number("--storey-loss", next(), 0, 50, false);
            else if (a.size() > 1 && a[0] == '-')
                throw UsageError("unknown option '" + a + "'");
            else
                o.folders.push_back(a);
        }
        if (o.help) return o;
        if (o.folders.empty()) throw UsageError("no recording folder given; expected at least one DIR");
        if (o.out.empty()) throw UsageError("no --out given; expected the survey file to write");
        const calibration::StoreyBands bands = storeyBands(o);
        for (size_t k = 0; k < o.heights_cm.size(); ++k)
            if (bands.storeyOf(o.heights_cm[k]) != static_cast<int>(k))
                throw UsageError(
                    "--heights: height " + text(o.heights_cm[k], 0) + " (entry " + std::to_string(k + 1) +
                    ") lies in storey " + std::to_string(bands.storeyOf(o.heights_cm[k])) +
                    " of the storey term; expected storey " + std::to_string(k) +
                    " (give --storey-bounds with the lowest height of each storey above the first)");
        return o;
    }

    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
        Options o;
        try {
            o = parse(args);
        } catch (const UsageError& e) {
            err << PROG << ": " << e.what() << "\nTry '" << PROG << " --help' for more information.\n";
            return 2;
        }
        if (o.help) {
            out << usage();
            return 0;
        }
        try {
            std::vector<calibration::RecordingFolder> recs;
            for (const std::string& f : o.folders) recs.push_back(calibration::RecordingFolder::find(f));
            refuseInputAsOutput(o, recs);
            const std::vector<calibration::KnownBeacon> known = readBeacons(o, out);

            calibration::Observations obs;
            for (const calibration::RecordingFolder& r : recs) obs.read(r, known);
            calibration::CalibrationSettings s;
            s.wifi.storeyLoss_dB = o.storeyLoss_dB;
            s.wifi.storeys = storeyBands(o);
            s.beacons.storeyLoss_dB = BeaconEvaluation::Model{}.storeyLoss_dB;
            s.beacons.storeys = s.wifi.storeys;
            // beacons send far weaker than access points, each kind at its own power
            s.beacons.priorTxSpread_dB = 0.0;
            s.minScans = o.minScans;
            s.minSpread_m = o.minSpread_m;
            s.heights_cm = o.heights_cm;
            const std::vector<calibration::Outcome> outcomes =
                calibration::Calibration::fitAll(obs, known, s);

            report(out, obs, outcomes, o);
            write(o, outcomes, known);
        } catch (const std::exception& e) {
            err << PROG << ": error: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }

private:
    static std::string text(const double v, const int decimals) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
        return buf;
    }

    static std::string nonEmpty(const std::string& name, const std::string& v) {
        if (v.empty()) throw UsageError("option '" + name + "' needs a non-empty value");
        return v;
    }

    static double number(const std::string& name, const std::string& v, const double lo, const double hi,
                         const bool whole) {
        float f = 0;
        if (!NumberText::toFloat(v, f) || f < lo || f > hi || (whole && f != std::floor(f)))
            throw UsageError(name + " '" + v + "': expected " + (whole ? "a whole number" : "a number") +
                             " from " + text(lo, 0) + " to " + text(hi, 0));
        return f;
    }

    static std::vector<std::string> split(const std::string& v) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t comma; (comma = v.find(',', start)) != std::string::npos; start = comma + 1)
            parts.push_back(v.substr(start, comma - start));
        parts.push_back(v.substr(start));
        return parts;
    }

    static std::vector<double> rising(const std::string& name, const std::string& v) {
        std::vector<double> res;
        for (const std::string& p : split(v)) {
            float f = 0;
            if (!NumberText::toFloat(p, f))
                throw UsageError(name + " '" + v + "': '" + p +
                                 "' is not a number; expected cm separated by commas");
            if (!res.empty() && f <= res.back())
                throw UsageError(name + " '" + v + "': expected strictly rising heights");
            res.push_back(f);
        }
        return res;
    }

    static void parseHeights(const std::string& v, Options& o) {
        std::vector<std::string> values;
        o.storeyNames.clear();
        const std::vector<std::string> parts = split(v);
        for (const std::string& p : parts) {
            const size_t eq = p.find('=');
            if ((eq != std::string::npos) != (parts.front().find('=') != std::string::npos))
                throw UsageError("--heights '" + v + "': expected either all entries NAME=H or none");
            if (eq == std::string::npos) {
                values.push_back(p);
                continue;
            }
            const std::string name = p.substr(0, eq);
            if (name.empty()) throw UsageError("--heights '" + v + "': '" + p + "' has an empty storey name");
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

    static calibration::StoreyBands storeyBands(const Options& o) {
        if (o.storeyBounds_cm.empty()) return calibration::StoreyBands::program();
        return calibration::StoreyBands{o.storeyBounds_cm};
    }

    static bool samePath(const std::string& a, const std::string& b) {
        std::error_code ec;
        if (std::filesystem::equivalent(a, b, ec)) return true;
        return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
    }

    static void refuseInputAsOutput(const Options& o, const std::vector<calibration::RecordingFolder>& recs) {
        std::vector<std::string> inputs;
        for (const calibration::RecordingFolder& r : recs)
            inputs.insert(inputs.end(), {r.folder, r.log, r.truth});
        if (!o.beacons.empty()) inputs.push_back(o.beacons);
        for (const std::string& in : inputs)
            if (samePath(o.out, in))
                throw std::runtime_error(o.out + ": is an input (" + in +
                                         "); expected a new file for the survey");
        std::error_code ec;
        if (std::filesystem::is_directory(o.out, ec))
            throw std::runtime_error(o.out + ": is a folder; expected a file for the survey");
    }

    static std::vector<calibration::KnownBeacon> readBeacons(const Options& o, std::ostream& out) {
        std::vector<calibration::KnownBeacon> res;
        if (o.beacons.empty()) return res;
        size_t other = 0;
        for (const calibration::SurveyRow& r : calibration::SurveyCsv::read(o.beacons)) {
            if (r.kind != "beacon") {
                ++other;
                continue;
            }
            calibration::KnownBeacon b{r.address, r.label, r.x_cm, r.y_cm, 0.0, r.storey};
            if (r.z_cm) {
                b.z_cm = *r.z_cm;
            } else {
                size_t k = 0;
                while (k < o.storeyNames.size() && o.storeyNames[k] != r.storey) ++k;
                if (k == o.storeyNames.size())
                    throw std::runtime_error(
                        o.beacons + ":" + std::to_string(r.line) + ": storey '" + r.storey +
                        "' is not a storey name of --heights; expected one of them or z_cm");
                b.z_cm = o.heights_cm[k];
            }
            res.push_back(b);
        }
        out << o.beacons << ": " << res.size() << " beacons of known position";
        if (other > 0) out << " (" << other << " WiFi rows not used)";
        out << "\n";
        return res;
    }

    static std::string describe(const calibration::Fit& f) {
        return "x " + text(f.x_cm, 0) + " y " + text(f.y_cm, 0) + " z " + text(f.z_cm, 0) + " cm (storey " +
               std::to_string(f.storey) + "), tx " + text(f.tx_dBm, 1) + " dBm, exponent " +
               text(f.exponent, 2) + ", rmse " + text(f.rmse_dB, 1) + " dB";
    }

    static void report(std::ostream& out, const calibration::Observations& obs,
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
            out << "\n  fitted: " << describe(*r.fit) << "\n";
            if (r.snapped) out << "  at the storey height: " << describe(*r.snapped) << "\n";
        }
        out << fitted << " of " << outcomes.size() << " transmitters fitted, " << outcomes.size() - fitted
            << " left out; writing " << o.out << "\n";
    }

    static void write(const Options& o, const std::vector<calibration::Outcome>& outcomes,
                      const std::vector<calibration::KnownBeacon>& known) {
        std::vector<calibration::SurveyRow> rows;
        std::vector<std::string> comments = {"learnt by orvel-calibrate from " +
                                             std::to_string(o.folders.size()) + " recordings"};
        for (const calibration::Outcome& r : outcomes) {
            if (!r.leftOut.empty()) {
                comments.push_back("left out " + r.kind + " " + r.address + ": " + r.leftOut);
                continue;
            }
            const calibration::Fit& f = r.chosen();
            calibration::SurveyRow row;
            row.kind = r.kind;
            row.address = r.address;
            row.label = "fit n=" + std::to_string(r.readings) + " rmse=" + text(f.rmse_dB, 1) + "dB";
            row.x_cm = f.x_cm;
            row.y_cm = f.y_cm;
            row.tx_dBm = f.tx_dBm;
            row.exponent = f.exponent;
            if (r.kind == "beacon") {
                for (const calibration::KnownBeacon& b : known)
                    if (b.address == r.address) {
                        row.storey = b.storey;
                        if (b.storey.empty()) row.z_cm = b.z_cm;
                    }
            } else if (r.snapped && !o.storeyNames.empty()) {
                size_t k = 0;
                while (k + 1 < o.heights_cm.size() && o.heights_cm[k] != f.z_cm) ++k;
                row.storey = o.storeyNames[k];
            } else {
                row.z_cm = f.z_cm;
            }
            rows.push_back(row);
        }
        const std::string textOut = calibration::SurveyCsv::format(rows, comments);
        std::ofstream file(o.out, std::ios::binary | std::ios::trunc);
        if (!file) throw std::runtime_error(o.out + ": cannot open for writing");
        file << textOut;
        file.flush();
        if (!file) throw std::runtime_error(o.out + ": cannot write the survey to its end");
    }
};

} // namespace calibrate
