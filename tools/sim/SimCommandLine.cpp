/*
 * Turns command-line arguments into SimOptions and produces the help text. parse() creates the
 * options, has define() register a handler for each option, and those handlers write straight into
 * the options while the arguments are read; the required options are checked last. Small helpers
 * turn text into checked values and throw a UsageError naming the option when the text does not
 * fit. A waypoint sequence given by name needs a second step: forSite() has to run once the site
 * is loaded before the name becomes ids.
 */
#include "tools/sim/SimCommandLine.h"

#include "tools/sim/WaypointSequence.h"

#include <cerrno>
#include <cstdlib>

namespace sim {

namespace {

std::string num(const double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Rejects an empty value here because later code could not report it well: an empty --out would
// look like a missing one to parse(), and an empty --site or --drawing would still count as given
// and replace the default with an empty path.
std::string nonEmpty(const std::string& opt, const std::string& v) {
    if (v.empty()) throw UsageError(opt + " needs a non-empty value");
    return v;
}

// The names are meant to be joined to the --out folder, so a value with a slash, or one that
// denotes a folder itself ("." or ".."), is refused: "Steps2.txt" passes, "a/Steps2.txt" does not.
std::string fileName(const std::string& opt, const std::string& v) {
    if (v.empty() || v.find('/') != std::string::npos || v == "." || v == "..") {
        throw UsageError(opt + " '" + v + "': expected a file name without folder");
    }
    return v;
}

// Accepts plain decimal digits over the full 64-bit range, zero included; a caller that cannot use
// zero has to check for it, as --max-grid-nodes does.
uint64_t unsignedNumber(const std::string& opt, const std::string& v) {
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so a value left by
    // an earlier call would make a good number look bad.
    errno = 0;
    const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    // The first character must be a digit because strtoull itself skips leading white space and
    // takes a sign, turning "-1" into a huge number. The test on *end refuses trailing text such
    // as "12x", and errno catches values beyond 64 bits. The empty check comes first so that v[0]
    // is a real character.
    if (v.empty() || !(v[0] >= '0' && v[0] <= '9') || *end != '\0' || errno != 0) {
        throw UsageError(opt + " '" + v + "': expected an unsigned decimal integer");
    }
    return n;
}

} // namespace

// Parses the original text again with the site at hand and replaces whatever define() stored, so
// ids and names both end up in `path`. Without a --path text, `path` stays as it is.
void SimOptions::forSite(const Site& site) {
    if (!pathText.empty()) path = parseWaypointSequence(pathText, &site);
}

// Parses with no site to look a name up in, the same call define() makes for ids.
void SimOptions::forSite() {
    if (!pathText.empty()) path = parseWaypointSequence(pathText);
}

std::string SimCommandLine::usage(const std::string& prog) {
    // A default-constructed configuration supplies the defaults printed below, so changing one in
    // SimConfig changes the help too. Plain text such as the stride range of 0.66 to 0.74, the
    // file names and the exit statuses is not derived and must be kept in step by hand.
    const SimConfig d;
    return "Usage: " + prog +
           " --path NAME|IDS --out DIR [OPTION]...\n"
           "Simulates a phone carried along a waypoint sequence through the building and\n"
           "writes the recording: the sensor log, the step file and the turn file, and\n"
           "beside them the walker's true path, truth.csv.\n"
           "\n"
           "  -p, --path NAME|IDS     the walked waypoint sequence: a sequence name of the\n"
           "                          site (path1dbl to path4dbl or path1 to path4 of the\n"
           "                          bundled site), or waypoint ids separated by commas,\n"
           "                          such as 29,29,28,27\n"
           "  -o, --out DIR           folder of the four files (created if missing)\n"
           "      --site FILE         the building: a site file with drawing, storeys,\n"
           "                          stairwells, start, sequences and survey (default " +
           std::string(SimOptions::DEFAULT_SITE) +
           ")\n"
           "  -d, --drawing FILE      building drawing instead of the site's\n"
           "      --log-name NAME     sensor log file (default: the first timestamp + \".csv\")\n"
           "      --steps-name NAME   step file (default Steps2.txt)\n"
           "      --turns-name NAME   turn file (default Turns.txt)\n"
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
           "      --step-length M     the walker's stride on level floors at 1.3 m/s\n"
           "                          (default: the walker's own, 0.66 to 0.74)\n"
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
           "      --tilted-gyro       gyroscope records as the tilted phone measures them\n"
           "                          (default: the turn rate on the z axis alone)\n"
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
           "  -q, --quiet             no construction log on standard error and no summary\n"
           "  -h, --help              this text\n"
           "      --version           the program's name and version\n"
           "\n"
           "Exit status: 0 on success, 1 when the walk cannot be simulated or written\n"
           "(unknown waypoint, unreachable waypoint, unwritable folder), 2 on a bad option.\n";
}

// The handlers keep references to `o` and its `cfg`, so `o` must stay alive and in place until
// `cl` has finished parsing.
void SimCommandLine::define(toolcli::CommandLine& cl, SimOptions& o) {
    SimConfig& c = o.cfg;
    cl.flag("-h,--help", [&o] { o.help = true; });
    cl.flag("--version", [&o] { o.version = true; });
    cl.flag("-q,--quiet", [&o] { o.quiet = true; });
    cl.flag("--tilted-gyro", [&c] { c.tiltedGyro = true; });
    // A value starting with a digit, such as 29,29,28,27, is parsed immediately, so a malformed
    // list fails before any site is read. A name such as path1dbl only fills pathText and leaves
    // `path` empty until forSite().
    cl.option("-p,--path", [&o](const std::string& v) {
        o.pathText = v;
        // Ids are checked at once; a name waits for the site.
        if (!v.empty() && v[0] >= '0' && v[0] <= '9') o.path = parseWaypointSequence(v);
    });
    cl.option("-o,--out", [&o](const std::string& v) { o.outDir = nonEmpty("--out", v); });
    cl.option("-d,--drawing", [&o](const std::string& v) { o.drawing = nonEmpty("--drawing", v); });
    cl.option("--site", [&o](const std::string& v) { o.site = nonEmpty("--site", v); });
    cl.option("--log-name", [&o](const std::string& v) { o.names.log = fileName("--log-name", v); });
    cl.option("--steps-name", [&o](const std::string& v) { o.names.steps = fileName("--steps-name", v); });
    cl.option("--turns-name", [&o](const std::string& v) { o.names.turns = fileName("--turns-name", v); });
    cl.option("-s,--seed", [&c](const std::string& v) { c.seed = unsignedNumber("--seed", v); });
    // Zero passes unsignedNumber() but would allow no grid at all, hence the extra check.
    cl.option("--max-grid-nodes", [&o](const std::string& v) {
        o.maxGridNodes = unsignedNumber("--max-grid-nodes", v);
        if (o.maxGridNodes == 0) throw UsageError("--max-grid-nodes '" + v + "': expected at least 1");
    });
    cl.option("--start-ms", [&c](const std::string& v) { c.start_ms = unsignedNumber("--start-ms", v); });
    // Builds the handler for a decimal option with its limits. The name and limits are copied into
    // the handler because they are parameters that end with this call; `into` is captured by
    // reference and refers to the SimConfig field itself, which lives on.
    const auto number = [](const char* option, double& into, const double lo, const double hi) {
        return [=, &into](const std::string& v) { into = toolcli::number(option, v, lo, hi); };
    };
    cl.option("--speed", number("--speed", c.speed_mps, 0.3, 3.0));
    // The lower limit lies above zero, so the default 0, which means a stride of the walker's own,
    // is reached by leaving the option out and not by passing 0.
    cl.option("--step-length", number("--step-length", c.stepLength_m, 0.3, 1.2));
    // From here on the lower limit is 0, so each of these noises, losses and rates can be set to
    // nothing.
    cl.option("--wifi-noise", number("--wifi-noise", c.wifiShadowing_dB, 0, 20));
    cl.option("--wifi-fading", number("--wifi-fading", c.wifiFading_dB, 0, 20));
    cl.option("--wall-loss", number("--wall-loss", c.wallLoss_dB, 0, 20));
    cl.option("--beacon-noise", number("--beacon-noise", c.beaconNoise_dB, 0, 20));
    cl.option("--baro-noise", number("--baro-noise", c.baroNoise_hPa, 0, 1));
    cl.option("--gyro-noise", number("--gyro-noise", c.gyroNoise_degPerSqrtS, 0, 10));
    cl.option("--gyro-drift", number("--gyro-drift", c.gyroDrift_degPerS, 0, 10));
    cl.option("--missed-steps", number("--missed-steps", c.missedStepRate, 0, 0.5));
    cl.option("--false-steps", number("--false-steps", c.falseStepRate, 0, 0.5));
}

SimOptions SimCommandLine::parse(const std::vector<std::string>& args) {
    SimOptions o;
    // Declared after `o`, so the handlers holding references into `o` are destroyed before it.
    toolcli::CommandLine cl("simulate_walk");
    define(cl, o);
    cl.parse(args);
    // Help and version requests need no walk, so `--help` alone must not fail for want of --path
    // or --out. This can only be decided after parsing, as the options may come in any order.
    if (!o.help && !o.version) {
        if (o.pathText.empty()) throw UsageError("missing --path: which waypoint sequence to walk");
        if (o.outDir.empty()) throw UsageError("missing --out: the folder to write the recording to");
    }
    return o;
}

} // namespace sim
