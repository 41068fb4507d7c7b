#pragma once

// The survey file of a site: one CSV row per access point or beacon after a
// header line, '#' comment lines and blank lines allowed:
//
//   kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent
//   wifi,00:04:96:6b:64:99,i.3.20,290,1300,,3,-46,2.7
//   beacon,6F:5F:39:0C:51:E4,,7829,3916,200,,-81,1.5
//
// A sender stands at a fixed height (z_cm) or on a storey of the site (its
// name; the height is the storey's floor height), never both. Every problem
// ends the reading with "FILE:LINE: " and what was expected. format() writes
// records in the same form, so that what is written reads back.

#include "app/site/Site.h"

#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A site or survey file that cannot be read; the message names the place.
class SiteError : public std::runtime_error {
public:
    explicit SiteError(const std::string& msg) : std::runtime_error(msg) {}
};

class SurveyFile {
public:
    static constexpr const char* HEADER =
        "kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent";
    static constexpr double MIN_TX_dBm = -150;
    static constexpr double MAX_TX_dBm = 30;
    static constexpr double MAX_PATH_LOSS_EXPONENT = 10;

    // The records of the file at `path`, in the order of its rows; storey
    // names are those of `storeys`. A survey without a row is read, as the
    // start of a site may have none yet, with a note on `notes`.
    static std::vector<SurveyRecord> read(const std::string& path, const std::vector<SiteStorey>& storeys,
                                          std::ostream& notes = std::cerr);

    static std::vector<SurveyRecord> parse(const std::string& text, const std::string& path,
                                           const std::vector<SiteStorey>& storeys);

    // Calls row(line, "FILE:LINE: ", line number) for every line after the
    // header line `header`, skipping blank lines and '#' comments; a first
    // line that is not the header, or none, is a SiteError. A byte order
    // mark before the first line is skipped.
    static void forEachRow(std::string text, const std::string& path, const std::string& header,
                           const std::function<void(const std::string&, const std::string&, int)>& row);

    // The file text of `records`: `comments` as '#' lines before the header,
    // then one row per record in their order, the storey name where the
    // record has one and z_cm otherwise. Positions are written in whole cm,
    // the power to 0.1 dB and the exponent to two decimals. A record the
    // reading would refuse is a SiteError naming it.
    static std::string format(const std::vector<SurveyRecord>& records,
                              const std::vector<std::string>& comments);

    // Whether `text` is an address as the survey gives one: six two-digit
    // hexadecimal octets separated by ':' (or '-').
    static bool isAddress(const std::string_view text);

    // The whole file as text, within the bounds of Orvel::BoundedInput; a
    // directory or an unreadable file is a SiteError.
    static std::string readText(const std::string& path, const std::string& what);

    // `v` to `decimals` places; never "-0", which reads back as 0 but looks like a fault.
    static std::string fixed(const double v, const int decimals);

    // A decimal number in [lo, hi], or in (lo, hi] when !closedBelow.
    static double number(const std::string& where, const char* column, const std::string& text,
                         const double lo, const double hi, const bool closedBelow);

    // The comma-separated fields of a line, empty ones included.
    static std::vector<std::string> fields(const std::string& line);
};
