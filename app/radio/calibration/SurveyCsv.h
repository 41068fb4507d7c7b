#pragma once

// The survey file, CSV: `#` comment lines and blank lines allowed, then the
// header line, then one transmitter per line:
//   kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent
// kind "wifi" or "beacon"; the label has no comma and may be empty; exactly
// one of z_cm (a number) and storey (a storey name) is given; tx_dbm lies in
// [-150, 30] and the exponent in (0, 10]; an address appears once. Reading
// checks all of it and names file:line on the first fault.

#include "app/radio/MACAddress.h"
#include "app/radio/calibration/CsvLines.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorFileError.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace calibration {

struct SurveyRow {
    std::string kind, address, label;
    double x_cm = 0, y_cm = 0;
    // exactly one of the two
    std::optional<double> z_cm;
    std::string storey;
    double tx_dBm = 0, exponent = 0;
    // where it was read; 0 for a row made in memory
    uint64_t line = 0;
};

class SurveyCsv {
public:
    static constexpr const char* HEADER =
        "kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent";

    static std::vector<SurveyRow> read(const std::string& path) {
        std::vector<SurveyRow> rows;
        std::unordered_map<MACAddress, uint64_t> lineOf;
        readCsvRows(path, "survey", HEADER, true, [&](const uint64_t lineNr, const std::string_view line) {
            SurveyRow row = parseRow(path, lineNr, line);
            const auto [it, fresh] = lineOf.emplace(MACAddress(row.address), lineNr);
            if (!fresh)
                fail(path, lineNr,
                     "address " + row.address + " is already given on line " + std::to_string(it->second) +
                         "; expected every address once",
                     line);
            rows.push_back(std::move(row));
        });
        return rows;
    }

    // The file text; `comments` become `#` lines before the header.
    static std::string format(const std::vector<SurveyRow>& rows, const std::vector<std::string>& comments) {
        std::ostringstream out;
        for (const std::string& c : comments) out << "# " << c << "\n";
        out << HEADER << "\n";
        for (const SurveyRow& r : rows) {
            out << r.kind << ',' << r.address << ',' << r.label << ',' << fixed(r.x_cm, 0) << ','
                << fixed(r.y_cm, 0) << ',' << (r.z_cm ? fixed(*r.z_cm, 0) : std::string()) << ',' << r.storey
                << ',' << fixed(r.tx_dBm, 1) << ',' << fixed(r.exponent, 2) << "\n";
        }
        return out.str();
    }

private:
    [[noreturn]] static void fail(const std::string& path, const uint64_t line, const std::string& what,
                                  const std::string_view found) {
        throw SensorFileError::at(path, line, "survey row", what, found);
    }

    static std::string fixed(const double v, const int decimals) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
        // "-0" reads back as 0 but looks like a fault
        return (std::string(buf).find_first_not_of("-0.") == std::string::npos)
                   ? std::string(buf + (buf[0] == '-'))
                   : std::string(buf);
    }

    static double number(const std::string& path, const uint64_t line, const std::string_view field,
                         const char* name) {
        float v = 0;
        if (!NumberText::toFloat(field, v))
            fail(path, line, std::string("expected ") + name + " as a decimal number", field);
        return v;
    }

    static SurveyRow parseRow(const std::string& path, const uint64_t line, const std::string_view text) {
        std::vector<std::string_view> f;
        std::string_view rest = text;
        for (size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1))
            f.push_back(rest.substr(0, comma));
        f.push_back(rest);
        if (f.size() != 9)
            fail(path, line, "expected 9 comma-separated fields (" + std::string(HEADER) + ")", text);
        SurveyRow r;
        r.line = line;
        r.kind = f[0];
        if (r.kind != "wifi" && r.kind != "beacon")
            fail(path, line, "expected kind \"wifi\" or \"beacon\"", f[0]);
        r.address = f[1];
        if (r.address.size() != 17)
            fail(path, line, "expected a 17-character address such as 00:04:96:6b:64:99", f[1]);
        r.label = f[2];
        r.x_cm = number(path, line, f[3], "x_cm");
        r.y_cm = number(path, line, f[4], "y_cm");
        if (f[5].empty() == f[6].empty())
            fail(path, line, "expected exactly one of z_cm and storey",
                 std::string(f[5]) + "," + std::string(f[6]));
        if (!f[5].empty()) r.z_cm = number(path, line, f[5], "z_cm");
        r.storey = f[6];
        r.tx_dBm = number(path, line, f[7], "tx_dbm");
        if (!(r.tx_dBm >= -150.0 && r.tx_dBm <= 30.0))
            fail(path, line, "expected tx_dbm from -150 to 30", f[7]);
        r.exponent = number(path, line, f[8], "path_loss_exponent");
        if (!(r.exponent > 0.0 && r.exponent <= 10.0))
            fail(path, line, "expected path_loss_exponent above 0 and at most 10", f[8]);
        return r;
    }
};

} // namespace calibration
