/*
 * Turns the program's arguments into one options record and produces the matching help text.
 * Parsing starts from the defaults, walks the arguments from left to right, and looks up each
 * value-taking option in a table whose entries check the text and store the result straight into
 * the record. The checkers throw on bad input, so a caller receives either a complete record or an
 * exception, never a half-filled one. The two required options are checked after the last
 * argument, since a request for help lifts that requirement. The help text reads most of its
 * defaults from the same configuration types the parser starts from.
 */
#pragma once

// Command line of the walk simulator, GNU style: long options as
// "--name value" or "--name=value", a few with a short form "-x value".
// Every malformed option is a UsageError that names it and what was expected.

#include "app/Settings.h"
#include "tools/sim/RecordingFiles.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimError.h"
#include "tools/sim/WaypointSequence.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct SimOptions {
    // When this is true, path and outDir may still be empty, because parse then skips the check
    // for required options. Test it before using them.
    bool help = false;
    bool quiet = false;
    std::string drawing = MiscSettings::floorplan;
    // The largest walkable grid to build, in nodes (MiscSettings::maxGridNodes).
    uint64_t maxGridNodes = MiscSettings::defaultMaxGridNodes;
    // The waypoint ids parsed from pathText. Both are set by the same option, so they describe the
    // same walk.
    std::vector<int> path;
    std::string pathText;
    // Empty means that --out was not given. An explicitly empty value is refused earlier, so the
    // two cases get different messages.
    std::string outDir;
    // empty: the true trajectory is not written
    std::string truthOut;
    // Each name can be replaced on its own. The log name stays empty unless --log-name is given,
    // which makes the writer name the file after the first timestamp.
    RecordingFileNames names;
    SimConfig cfg;
};

class SimCommandLine {
public:
    static std::string usage(const std::string& prog) {
        // A default-constructed configuration supplies the numbers shown below, so a changed
        // default there appears in the help by itself. The default step and turn file names are
        // written out in the text instead and must be kept equal to those in RecordingFileNames.
        const SimConfig d;
        return "Usage: " + prog +
               " --path NAME|IDS --out DIR [OPTION]...\n"
               "Simulates a phone carried along a waypoint sequence through the building and\n"
               "writes the recording: the sensor log, the step file and the turn file.\n"
               "\n"
               "  -p, --path NAME|IDS     the walked waypoint sequence: path1dbl, path2dbl,\n"
               "                          path3dbl, path4dbl (or path1 to path4), or waypoint\n"
               "                          ids separated by commas, such as 29,29,28,27\n"
               "  -o, --out DIR           folder of the three files (created if missing)\n"
               "  -d, --drawing FILE      building drawing (default " +
               MiscSettings::floorplan +
               ")\n"
               "      --log-name NAME     sensor log file (default: the first timestamp + \".csv\")\n"
               "      --steps-name NAME   step file (default Steps2.txt)\n"
               "      --turns-name NAME   turn file (default Turns.txt)\n"
               "      --truth-out FILE    also write the true trajectory, time_ms,x_cm,y_cm,z_cm\n"
               "                          every 100 ms on the log's clock\n"
               "  -s, --seed N            seed of every random draw (default " +
               std::to_string(d.seed) +
               ");\n"
               "                          the same seed gives the same files\n"
               "      --start-ms MS       epoch milliseconds of the first log record\n"
               "                          (default " +
               std::to_string(d.start_ms) +
               ")\n"
               "      --speed M/S         mean walking speed on level floors (default " +
               num(d.speed_mps) +
               ")\n"
               "      --wifi-noise DB     spread of the WiFi shadowing (default " +
               num(d.wifiShadowing_dB) +
               ")\n"
               "      --wifi-fading DB    WiFi fading from scan to scan (default " +
               num(d.wifiFading_dB) +
               ")\n"
               "      --wall-loss DB      loss of one wall (default " +
               num(d.wallLoss_dB) +
               ")\n"
               "      --beacon-noise DB   spread of one beacon sighting (default " +
               num(d.beaconNoise_dB) +
               ")\n"
               "      --baro-noise HPA    barometer noise (default " +
               num(d.baroNoise_hPa) +
               ")\n"
               "      --gyro-noise DEG    gyroscope angle random walk, degrees per square root\n"
               "                          of a second (default " +
               num(d.gyroNoise_degPerSqrtS) +
               ")\n"
               "      --gyro-drift DEG    spread of the gyroscope bias, degrees per second\n"
               "                          (default " +
               num(d.gyroDrift_degPerS) +
               ")\n"
               "      --missed-steps R    share of real steps the step detection misses\n"
               "                          (default " +
               num(d.missedStepRate) +
               ")\n"
               "      --false-steps R     false step detections per real step (default " +
               num(d.falseStepRate) +
               ")\n"
               "      --max-grid-nodes N  the largest walkable grid to build, in nodes\n"
               "                          (default " +
               std::to_string(MiscSettings::defaultMaxGridNodes) +
               ")\n"
               "  -q, --quiet             no construction log on standard output\n"
               "  -h, --help              this text\n"
               "\n"
               "Exit status: 0 on success, 1 when the walk cannot be simulated or written\n"
               "(unknown waypoint, unreachable waypoint, unwritable folder), 2 on a bad option.\n";
    }

    // Throws UsageError for anything malformed; --path and --out are
    // required unless --help is given.
    static SimOptions parse(const std::vector<std::string>& args) {
        SimOptions o;
        // An alias into the returned record, so the table entries that write through c change o
        // itself.
        SimConfig& c = o.cfg;
        // One entry per option that takes a value; shortName 0 means there is no short form. The
        // entries capture o and c by reference and are therefore valid only during this call. A
        // repeated option runs its entry again, so the last value wins: "--seed 1 --seed 2" leaves
        // 2.
        const std::vector<Option> options = {
            {"path", 'p',
             [&](const std::string& v) {
                 o.pathText = v;
                 // May throw for a malformed sequence, which ends the whole parse.
                 o.path = parseWaypointSequence(v);
             }},
            {"out", 'o', [&](const std::string& v) { o.outDir = nonEmpty("--out", v); }},
            {"drawing", 'd', [&](const std::string& v) { o.drawing = nonEmpty("--drawing", v); }},
            {"truth-out", 0, [&](const std::string& v) { o.truthOut = nonEmpty("--truth-out", v); }},
            {"log-name", 0, [&](const std::string& v) { o.names.log = fileName("--log-name", v); }},
            {"steps-name", 0, [&](const std::string& v) { o.names.steps = fileName("--steps-name", v); }},
            {"turns-name", 0, [&](const std::string& v) { o.names.turns = fileName("--turns-name", v); }},
            {"seed", 's', [&](const std::string& v) { c.seed = unsignedNumber("--seed", v); }},
            {"max-grid-nodes", 0,
             [&](const std::string& v) {
                 o.maxGridNodes = unsignedNumber("--max-grid-nodes", v);
                 // Zero is a valid unsigned number, so unsignedNumber lets it through and the
                 // lower limit has to be checked here.
                 if (o.maxGridNodes == 0)
                     throw UsageError("--max-grid-nodes '" + v + "': expected at least 1");
             }},
            {"start-ms", 0, [&](const std::string& v) { c.start_ms = unsignedNumber("--start-ms", v); }},
            {"speed", 0, [&](const std::string& v) { c.speed_mps = number("--speed", v, 0.3, 3.0); }},
            {"wifi-noise", 0,
             [&](const std::string& v) { c.wifiShadowing_dB = number("--wifi-noise", v, 0, 20); }},
            {"wifi-fading", 0,
             [&](const std::string& v) { c.wifiFading_dB = number("--wifi-fading", v, 0, 20); }},
            {"wall-loss", 0, [&](const std::string& v) { c.wallLoss_dB = number("--wall-loss", v, 0, 20); }},
            {"beacon-noise", 0,
             [&](const std::string& v) { c.beaconNoise_dB = number("--beacon-noise", v, 0, 20); }},
            {"baro-noise", 0,
             [&](const std::string& v) { c.baroNoise_hPa = number("--baro-noise", v, 0, 1); }},
            {"gyro-noise", 0,
             [&](const std::string& v) { c.gyroNoise_degPerSqrtS = number("--gyro-noise", v, 0, 10); }},
            {"gyro-drift", 0,
             [&](const std::string& v) { c.gyroDrift_degPerS = number("--gyro-drift", v, 0, 10); }},
            {"missed-steps", 0,
             [&](const std::string& v) { c.missedStepRate = number("--missed-steps", v, 0, 0.5); }},
            {"false-steps", 0,
             [&](const std::string& v) { c.falseStepRate = number("--false-steps", v, 0, 0.5); }},
        };

        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // The switches without a value are handled before the table, which would otherwise
            // demand one. Help does not end the loop: a malformed option after it still throws.
            if (a == "-h" || a == "--help") {
                o.help = true;
                continue;
            }
            if (a == "-q" || a == "--quiet") {
                o.quiet = true;
                continue;
            }
            const Option* opt = nullptr;
            std::string value;
            bool hasValue = false;
            std::string shown;
            // The size test keeps a bare "--" out of this branch. It fails the next branch as well
            // and is reported as an unexpected argument.
            if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
                const size_t eq = a.find('=');
                // The name ends at the first '='. For "--seed=7" eq is 6, so the four characters
                // from index 2 give "seed" and the value is "7". A later '=' belongs to the value:
                // "--out=a=b" names the folder "a=b".
                const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
                shown = "--" + name;
                for (const Option& op : options) {
                    // Names are compared whole, so an abbreviation such as "--see" is an unknown
                    // option. The pointer stays valid because the table is const and outlives the
                    // loop.
                    if (op.name == name) opt = &op;
                }
                if (eq != std::string::npos) {
                    value = a.substr(eq + 1);
                    // Kept apart from the value itself, because "--out=" does carry a value, an
                    // empty one. Testing value.empty() instead would swallow the next argument.
                    hasValue = true;
                }
            } else if (a.size() >= 2 && a[0] == '-' && a[1] != '-') {
                shown = a.substr(0, 2);
                for (const Option& op : options) {
                    if (op.shortName == a[1]) opt = &op;
                }
                // Text attached to a short option is its value: "-s7" gives "7", while "-s 7"
                // takes the following argument.
                if (a.size() > 2) {
                    value = a.substr(2);
                    hasValue = true;
                }
            } else {
                throw UsageError("unexpected argument '" + a + "': every input is given by an option");
            }
            // Checked before the value is fetched, so an unknown option at the end of the line is
            // reported as unknown and not as lacking a value.
            if (opt == nullptr) throw UsageError("unknown option '" + shown + "'");
            if (!hasValue) {
                if (i + 1 >= args.size()) throw UsageError("option '" + shown + "' needs a value");
                // Advances the loop index so that the value is not read as an option. It is taken
                // even if it starts with '-': "--gyro-drift -1" reaches the range check and is
                // refused there.
                value = args[++i];
            }
            opt->apply(value);
        }

        if (!o.help) {
            if (o.pathText.empty()) throw UsageError("missing --path: which waypoint sequence to walk");
            if (o.outDir.empty()) throw UsageError("missing --out: the folder to write the recording to");
        }
        return o;
    }

private:
    struct Option {
        std::string name;
        char shortName;
        std::function<void(const std::string&)> apply;
    };

    // std::to_string writes six decimals, and the zeros at the end are cut: "0.350000" becomes
    // "0.35". The decimal point stops the cut, so "20.000000" becomes "20." and then "20", keeping
    // its own zero.
    static std::string num(const double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }

    static std::string nonEmpty(const std::string& opt, const std::string& v) {
        if (v.empty()) throw UsageError(opt + " needs a non-empty value");
        return v;
    }

    // The writer appends the name to the output folder, and joining an absolute path would replace
    // that folder. Refusing '/', "." and ".." keeps the file directly inside it.
    static std::string fileName(const std::string& opt, const std::string& v) {
        if (v.empty() || v.find('/') != std::string::npos || v == "." || v == "..") {
            throw UsageError(opt + " '" + v + "': expected a file name without folder");
        }
        return v;
    }

    static uint64_t unsignedNumber(const std::string& opt, const std::string& v) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
        // strtoull skips leading blanks and accepts a sign, even turning "-1" into a huge value,
        // hence the test for a leading digit. *end catches trailing text as in "12x", and errno
        // catches values beyond the range, which is why it is cleared before the call.
        if (v.empty() || !(v[0] >= '0' && v[0] <= '9') || *end != '\0' || errno != 0) {
            throw UsageError(opt + " '" + v + "': expected an unsigned decimal integer");
        }
        return n;
    }

    static double number(const std::string& opt, const std::string& v, const double lo, const double hi) {
        char* end = nullptr;
        errno = 0;
        const double n = std::strtod(v.c_str(), &end);
        // strtod also reads "inf" and "nan". NaN has to be stopped here because both comparisons
        // of the range check below are false for it.
        if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(n) || v[0] == ' ') {
            throw UsageError(opt + " '" + v + "': expected a number");
        }
        // Both limits are allowed: with a range of 0 to 0.5, "0.5" passes and "0.51" throws.
        if (n < lo || n > hi)
            throw UsageError(opt + " '" + v + "': expected a number from " + num(lo) + " to " + num(hi));
        return n;
    }
};

} // namespace sim
