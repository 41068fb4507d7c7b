#pragma once

// The pressure reference of a site: per storey the absolute pressure a
// barometer read while walkers stood on it, as orvel-calibrate --pressure
// learns it. One CSV row per storey after a header line, '#' comment lines
// and blank lines allowed:
//
//   storey,hpa,samples,walks,first_ms,last_ms
//   0,1001.234,1540,2,1454775987079,1454776184079
//
// `storey` names a storey of the site, each at most once; `samples` and
// `walks` say what the median was taken over, `first_ms` and `last_ms` when
// (on the walks' clocks). A storey without a row has no reference. Every
// problem ends the reading with "FILE:LINE: " and what was expected.
// format() writes the rows in the same form, leaving out those without
// samples.

#include "app/site/Site.h"
#include "app/site/StoreyPressure.h"

#include <string>
#include <vector>

class PressureFile {
public:
    static constexpr const char* HEADER = "storey,hpa,samples,walks,first_ms,last_ms";
    // what a barometer of a phone reads (BarometerSensorReader)
    static constexpr double MIN_hPa = 260, MAX_hPa = 1260;

    static std::vector<StoreyPressure> read(const std::string& path, const std::vector<SiteStorey>& storeys);

    static std::vector<StoreyPressure> parse(const std::string& text, const std::string& path,
                                             const std::vector<SiteStorey>& storeys);

    static std::string format(const std::vector<StoreyPressure>& rows,
                              const std::vector<std::string>& comments);
};
