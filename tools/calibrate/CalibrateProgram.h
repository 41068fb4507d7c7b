#pragma once

// The orvel-calibrate program as a function, so that its exit statuses can
// be tested: 0 on success, 1 when an input cannot be read or the survey
// cannot be written, 2 on a malformed command line. The per-transmitter
// report goes to `out`, messages to `err`.

#include "app/site/Site.h"
#include "tools/common/CommandLine.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace calibrate {

using UsageError = toolcli::UsageError;

// The storeys a survey is learnt for.
struct SurveyStoreys {
    // what the storey term counts storeys by (Site::storeyOf)
    std::vector<SiteStorey> term;
    // the storeys of the survey's storey column, with names and heights; empty: none named
    std::vector<SiteStorey> named;
    // the heights the access points are put on; empty: z stays as fitted
    std::vector<double> heights_cm;
};

struct Options {
    bool help = false;
    bool version = false;
    std::vector<std::string> folders;
    std::string out;
    // the fingerprint file to write as well; empty: none
    std::string fingerprints;
    // the pressure reference to write as well; empty: none
    std::string pressure;
    std::string beacons;
    // the site whose storeys the survey is for; empty: --heights and --storey-bounds
    std::string site;
    // storey heights, and their names when given as NAME=H
    std::vector<double> heights_cm;
    std::vector<std::string> storeyNames;
    // lowest heights of storeys 1, 2, ...; empty: 350 cm per storey, the bundled building's
    std::vector<int> storeyBounds_cm;
    size_t minScans = 20;
    double minSpread_m = 2.0;
    double storeyLoss_dB = definedStoreyLoss_dB();
    // Calibration's unvisitedCostCut; 0: every storey alike
    double unvisitedCostCut = 0;

    // The storey loss of the defined WiFi model.
    static double definedStoreyLoss_dB();
};

class CalibrateProgram {
public:
    static constexpr const char* PROG = "orvel-calibrate";

    static std::string usage();

    // The options of the command line, each setting its part of `o`.
    static void define(toolcli::CommandLine& cl, Options& o);

    static Options parse(const std::vector<std::string>& args);

    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

} // namespace calibrate
