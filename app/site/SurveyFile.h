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

#include "Orvel/fs/BoundedRead.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorFileError.h"
#include "app/site/Site.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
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
                                          std::ostream& notes = std::cerr) {
        std::vector<SurveyRecord> records = parse(readText(path, "survey file"), path, storeys);
        if (records.empty())
            notes << "note: the survey file '" << path
                  << "' holds no access point or beacon after its header: no WiFi or beacon reading "
                     "finds a sender to be scored against\n";
        return records;
    }

    static std::vector<SurveyRecord> parse(const std::string& text, const std::string& path,
                                           const std::vector<SiteStorey>& storeys) {
        std::vector<SurveyRecord> records;
        std::map<unsigned long long, int> lineOf;
        forEachRow(
            text, path, HEADER, [&](const std::string& line, const std::string& where, const int lineNr) {
                SurveyRecord r = row(line, where, storeys);
                r.origin = path + ":" + std::to_string(lineNr);
                const unsigned long long key = addressKey(r.address);
                const auto [it, added] = lineOf.emplace(key, lineNr);
                if (!added) {
                    throw SiteError(where + "the address " + r.address + " is already surveyed on line " +
                                    std::to_string(it->second) + "; expected every sender once");
                }
                records.push_back(r);
            });
        return records;
    }

    // Calls row(line, "FILE:LINE: ", line number) for every line after the
    // header line `header`, skipping blank lines and '#' comments; a first
    // line that is not the header, or none, is a SiteError. A byte order
    // mark before the first line is skipped.
    template <typename Row>
    static void forEachRow(std::string text, const std::string& path, const std::string& header, Row&& row) {
        bool seen = false;
        Orvel::skipUtf8Bom(text);
        std::istringstream in(std::move(text));
        int lineNr = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNr;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string where = path + ":" + std::to_string(lineNr) + ": ";
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#') continue;
            if (!seen) {
                if (line != header)
                    throw SiteError(where + "expected the header line '" + header + "', got '" + line + "'");
                seen = true;
                continue;
            }
            row(line, where, lineNr);
        }
        if (!seen)
            throw SiteError(path + ":" + std::to_string(lineNr + 1) + ": expected the header line '" +
                            header + "', got the end of the file");
    }

    // The file text of `records`: `comments` as '#' lines before the header,
    // then one row per record in their order, the storey name where the
    // record has one and z_cm otherwise. Positions are written in whole cm,
    // the power to 0.1 dB and the exponent to two decimals. A record the
    // reading would refuse is a SiteError naming it.
    static std::string format(const std::vector<SurveyRecord>& records,
                              const std::vector<std::string>& comments) {
        std::ostringstream out;
        for (const std::string& c : comments) {
            if (c.find_first_of("\r\n") != std::string::npos)
                throw SiteError("survey comment '" + c + "': expected a single line");
            out << "# " << c << "\n";
        }
        out << HEADER << "\n";
        for (size_t i = 0; i < records.size(); ++i) {
            const SurveyRecord& r = records[i];
            const std::string what = "survey row " + std::to_string(i + 1) + " (" + r.address + "): ";
            if (!isAddress(r.address))
                throw SiteError(what + "expected an address of six two-digit hexadecimal octets");
            if (r.label.find_first_of(",\r\n") != std::string::npos)
                throw SiteError(what + "the label '" + r.label +
                                "' holds a comma or a line end; expected none");
            const std::string tx = fixed(r.tx_dBm, 1), exponent = fixed(r.pathLossExponent, 2);
            const double txBack = std::stod(tx), exponentBack = std::stod(exponent);
            if (!(txBack >= MIN_TX_dBm && txBack <= MAX_TX_dBm))
                throw SiteError(what + "tx_dbm " + tx + ": expected a power from -150 to 30 dBm");
            if (!(exponentBack > 0 && exponentBack <= MAX_PATH_LOSS_EXPONENT))
                throw SiteError(what + "path_loss_exponent " + exponent + ": expected above 0 up to 10");
            if (!(std::abs(r.x_cm) <= 1e7 && std::abs(r.y_cm) <= 1e7))
                throw SiteError(what + "expected a position within 1e7 cm of the plan's origin");
            out << (r.kind == SurveyRecord::Kind::Wifi ? "wifi" : "beacon") << ',' << r.address << ','
                << r.label << ',' << fixed(r.x_cm, 0) << ',' << fixed(r.y_cm, 0) << ','
                << (r.storey.empty() ? std::to_string(r.z_cm) : std::string()) << ',' << r.storey << ',' << tx
                << ',' << exponent << "\n";
        }
        return out.str();
    }

    // Whether `text` is an address as the survey gives one: six two-digit
    // hexadecimal octets separated by ':' (or '-').
    static bool isAddress(const std::string_view text) {
        if (text.size() != 17) return false;
        for (size_t i = 0; i < 17; ++i) {
            const char c = text[i];
            if (i % 3 == 2) {
                if (c != ':' && c != '-') return false;
            } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
                return false;
            }
        }
        return true;
    }

    // The whole file as text, within the bounds of Orvel::BoundedInput; a
    // directory or an unreadable file is a SiteError.
    static std::string readText(const std::string& path, const std::string& what) {
        return Orvel::readWholeFile<SiteError>(path, what, "a file");
    }

    // `v` to `decimals` places; never "-0", which reads back as 0 but looks like a fault.
    static std::string fixed(const double v, const int decimals) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
        const std::string text(buf);
        return text.find_first_not_of("-0.") == std::string::npos && text[0] == '-' ? text.substr(1) : text;
    }

    // A decimal number in [lo, hi], or in (lo, hi] when !closedBelow.
    static double number(const std::string& where, const char* column, const std::string& text,
                         const double lo, const double hi, const bool closedBelow) {
        double v = 0;
        const bool isNumber =
            !text.empty() && NumberText::decimalLength(text) == text.size() &&
            std::from_chars(text.data() + (text[0] == '+'), text.data() + text.size(), v).ec == std::errc() &&
            std::isfinite(v);
        const bool inRange = isNumber && (closedBelow ? v >= lo : v > lo) && v <= hi;
        if (!inRange) {
            std::ostringstream range;
            range << (closedBelow ? "from " : "above ") << lo << (closedBelow ? " to " : " up to ") << hi;
            throw SiteError(where + column + ": expected a number " + range.str() + ", got '" + text + "'");
        }
        return v;
    }

    // The comma-separated fields of a line, empty ones included.
    static std::vector<std::string> fields(const std::string& line) {
        std::vector<std::string> f;
        size_t pos = 0;
        while (true) {
            const size_t comma = line.find(',', pos);
            f.push_back(line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            if (comma == std::string::npos) return f;
            pos = comma + 1;
        }
    }

private:
    static constexpr int COLUMNS = 9;

    static SurveyRecord row(const std::string& line, const std::string& where,
                            const std::vector<SiteStorey>& storeys) {
        const std::vector<std::string> f = fields(line);
        if (f.size() != COLUMNS) {
            throw SiteError(where + "expected " + std::to_string(COLUMNS) + " fields (" + HEADER + "), got " +
                            std::to_string(f.size()));
        }
        SurveyRecord r;
        if (f[0] == "wifi") {
            r.kind = SurveyRecord::Kind::Wifi;
        } else if (f[0] == "beacon") {
            r.kind = SurveyRecord::Kind::Beacon;
        } else {
            throw SiteError(where + "kind: expected 'wifi' or 'beacon', got '" + f[0] + "'");
        }
        if (!isAddress(f[1])) {
            throw SiteError(where +
                            "address: expected six two-digit hexadecimal octets separated by ':' "
                            "(e.g. 00:04:96:6b:64:99), got '" +
                            f[1] + "'");
        }
        r.address = f[1];
        // format() refuses it: a lone carriage return ends a line for many CSV readers
        if (f[2].find('\r') != std::string::npos)
            throw SiteError(where + "label: expected a text without a carriage return, got '" +
                            SensorFileError::quote(f[2]) + "'");
        r.label = f[2];
        r.x_cm = number(where, "x_cm", f[3], -1e7, 1e7, true);
        r.y_cm = number(where, "y_cm", f[4], -1e7, 1e7, true);
        if (f[5].empty() == f[6].empty()) {
            throw SiteError(where +
                            "expected exactly one of z_cm (a height in cm) and storey (a storey name), got " +
                            (f[5].empty() ? std::string("neither") : "both"));
        }
        if (!f[5].empty()) {
            int z = 0;
            if (!NumberText::toInt(f[5], z) || z < -100000 || z > 100000)
                throw SiteError(where + "z_cm: expected a whole number of cm from -100000 to 100000, got '" +
                                f[5] + "'");
            r.z_cm = z;
        } else {
            const SiteStorey* storey = nullptr;
            std::string names;
            for (const SiteStorey& s : storeys) {
                if (s.name == f[6]) storey = &s;
                names += (names.empty() ? "'" : ", '") + s.name + "'";
            }
            if (storey == nullptr && storeys.empty())
                throw SiteError(where + "storey: no storey names are known to read '" + f[6] +
                                "' by; expected z_cm, a height in cm");
            if (storey == nullptr)
                throw SiteError(where + "storey: expected a storey of the site (" + names + "), got '" +
                                f[6] + "'");
            r.z_cm = storey->height_cm;
            r.storey = storey->name;
        }
        r.tx_dBm = number(where, "tx_dbm", f[7], MIN_TX_dBm, MAX_TX_dBm, true);
        r.pathLossExponent = number(where, "path_loss_exponent", f[8], 0, MAX_PATH_LOSS_EXPONENT, false);
        return r;
    }

    static unsigned long long addressKey(const std::string& address) {
        unsigned long long key = 0;
        for (size_t i = 0; i < 17; i += 3)
            key = key * 256 + static_cast<unsigned long long>(std::stoul(address.substr(i, 2), nullptr, 16));
        return key;
    }
};
