#pragma once

// The fingerprint file of a site: one CSV row per reading after a header
// line, '#' comment lines and blank lines allowed. The rows of one scan
// follow each other and share its number and position:
//
//   scan,x_cm,y_cm,z_cm,address,rssi_dbm
//   1,6000,5309,0,20:23:00:00:00:01,-68
//   1,6000,5309,0,20:23:00:00:00:80,-72
//   2,6001,5250,0,20:23:00:00:00:01,-66
//
// Every problem ends the reading with "FILE:LINE: " and what was expected.
// format() writes fingerprints in the same form, so that what is written
// reads back.

#include "app/site/Fingerprint.h"
#include "app/site/SurveyFile.h"

#include <string>
#include <vector>

class FingerprintFile {
public:
    static constexpr const char* HEADER = "scan,x_cm,y_cm,z_cm,address,rssi_dbm";
    static constexpr double MIN_RSSI_dBm = -150;
    static constexpr double MAX_RSSI_dBm = 30;

    static std::vector<Fingerprint> read(const std::string& path);

    static std::vector<Fingerprint> parse(const std::string& text, const std::string& path);

    // The file text: `comments` as '#' lines, the header, then the
    // fingerprints numbered from 1, positions to 0.1 cm, RSSI to 0.1 dB.
    static std::string format(const std::vector<Fingerprint>& fps, const std::vector<std::string>& comments);
};
