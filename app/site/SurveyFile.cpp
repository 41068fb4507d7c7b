/*
 * Turns comma-separated survey text into sender records and writes such records back as text.
 * Reading goes from the whole file's text through a line walker that skips blank lines and
 * comments and requires the header, then to a row parser that splits, checks and converts the
 * fields. The first problem throws a SiteError, so a caller gets either the full list or nothing.
 * Writing applies its own checks to the numbers as rounded for output, because those are the
 * values a later reading sees. The storeys passed in matter only for rows that give a storey name
 * instead of a height.
 */
#include "app/site/SurveyFile.h"

#include "Orvel/fs/BoundedRead.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorFileError.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <system_error>
#include <utility>

namespace {

constexpr int COLUMNS = 9;

// Converts one data line, checking the columns from left to right, so a line with several mistakes
// reports the leftmost one. Fields have no quoting: a comma inside a label makes a tenth field and
// fails the count.
SurveyRecord row(const std::string& line, const std::string& where, const std::vector<SiteStorey>& storeys) {
    const std::vector<std::string> f = SurveyFile::fields(line);
    if (f.size() != COLUMNS) {
        throw SiteError(where + "expected " + std::to_string(COLUMNS) + " fields (" + SurveyFile::HEADER +
                        "), got " + std::to_string(f.size()));
    }
    SurveyRecord r;
    if (f[0] == "wifi") {
        r.kind = SurveyRecord::Kind::Wifi;
    } else if (f[0] == "beacon") {
        r.kind = SurveyRecord::Kind::Beacon;
    } else {
        throw SiteError(where + "kind: expected 'wifi' or 'beacon', got '" + f[0] + "'");
    }
    // Must pass before the address is kept: addressKey later cuts it at fixed positions and relies
    // on hexadecimal digits there.
    if (!SurveyFile::isAddress(f[1])) {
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
    r.x_cm = SurveyFile::number(where, "x_cm", f[3], -1e7, 1e7, true);
    r.y_cm = SurveyFile::number(where, "y_cm", f[4], -1e7, 1e7, true);
    // The two are equal when both fields are empty or both are filled, and either case is refused.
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
        // The storey name stays empty here, which is how format() knows to write the height back.
        r.z_cm = z;
    } else {
        const SiteStorey* storey = nullptr;
        std::string names;
        // Runs through all storeys without stopping, since the same loop gathers the names for the
        // error message.
        for (const SiteStorey& s : storeys) {
            if (s.name == f[6]) storey = &s;
            names += (names.empty() ? "'" : ", '") + s.name + "'";
        }
        if (storey == nullptr && storeys.empty())
            throw SiteError(where + "storey: no storey names are known to read '" + f[6] +
                            "' by; expected z_cm, a height in cm");
        if (storey == nullptr)
            throw SiteError(where + "storey: expected a storey of the site (" + names + "), got '" + f[6] +
                            "'");
        // The height is copied at reading time, so a later change to the storey's height does not
        // reach the record. The name is kept as well, so that format() writes the storey and not
        // the number.
        r.z_cm = storey->height_cm;
        r.storey = storey->name;
    }
    r.tx_dBm =
        SurveyFile::number(where, "tx_dbm", f[7], SurveyFile::MIN_TX_dBm, SurveyFile::MAX_TX_dBm, true);
    // Zero itself is refused, unlike the closed lower bounds of the other columns.
    r.pathLossExponent =
        SurveyFile::number(where, "path_loss_exponent", f[8], 0, SurveyFile::MAX_PATH_LOSS_EXPONENT, false);
    return r;
}

// Packs the six octets into one number, so spellings that differ only in letter case or separator
// compare equal: 00:04:96:6b:64:99 and 00-04-96-6B-64-99 both give 0x0004966b6499. The text must
// have passed isAddress. The 48 bits fit the type with room to spare.
unsigned long long addressKey(const std::string& address) {
    unsigned long long key = 0;
    for (size_t i = 0; i < 17; i += 3)
        key = key * 256 + static_cast<unsigned long long>(std::stoul(address.substr(i, 2), nullptr, 16));
    return key;
}

} // namespace

std::vector<SurveyRecord> SurveyFile::read(const std::string& path, const std::vector<SiteStorey>& storeys,
                                           std::ostream& notes) {
    std::vector<SurveyRecord> records = parse(readText(path, "survey file"), path, storeys);
    if (records.empty())
        notes << "note: the survey file '" << path
              << "' holds no access point or beacon after its header: no WiFi or beacon reading "
                 "finds a sender to be scored against\n";
    return records;
}

std::vector<SurveyRecord> SurveyFile::parse(const std::string& text, const std::string& path,
                                            const std::vector<SiteStorey>& storeys) {
    std::vector<SurveyRecord> records;
    std::map<unsigned long long, int> lineOf;
    forEachRow(text, path, HEADER, [&](const std::string& line, const std::string& where, const int lineNr) {
        SurveyRecord r = row(line, where, storeys);
        r.origin = path + ":" + std::to_string(lineNr);
        const unsigned long long key = addressKey(r.address);
        // emplace leaves an existing entry alone, so on a duplicate it->second is still the line
        // of the first occurrence.
        const auto [it, added] = lineOf.emplace(key, lineNr);
        if (!added) {
            throw SiteError(where + "the address " + r.address + " is already surveyed on line " +
                            std::to_string(it->second) + "; expected every sender once");
        }
        records.push_back(r);
    });
    return records;
}

// Hands each data line to the callback with its "path:line: " prefix and line number. Skipped
// lines are counted too, so the numbers match what an editor shows. The text is taken by value
// because the byte order mark is cut off it before it is moved into the stream.
void SurveyFile::forEachRow(std::string text, const std::string& path, const std::string& header,
                            const std::function<void(const std::string&, const std::string&, int)>& row) {
    bool seen = false;
    Orvel::skipUtf8Bom(text);
    std::istringstream in(std::move(text));
    int lineNr = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNr;
        // getline removes only the line feed; without this, a file with CRLF ends would fail the
        // exact header comparison and carry a carriage return in its last field.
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
        throw SiteError(path + ":" + std::to_string(lineNr + 1) + ": expected the header line '" + header +
                        "', got the end of the file");
}

std::string SurveyFile::format(const std::vector<SurveyRecord>& records,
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
            throw SiteError(what + "the label '" + r.label + "' holds a comma or a line end; expected none");
        const std::string tx = fixed(r.tx_dBm, 1), exponent = fixed(r.pathLossExponent, 2);
        // The limits are tested on the rounded text: an exponent of 0.004 becomes "0.00" and is
        // refused, while a power of 30.04 becomes "30.0" and passes.
        const double txBack = std::stod(tx), exponentBack = std::stod(exponent);
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too; the next two checks do the same.
        if (!(txBack >= MIN_TX_dBm && txBack <= MAX_TX_dBm))
            throw SiteError(what + "tx_dbm " + tx + ": expected a power from -150 to 30 dBm");
        if (!(exponentBack > 0 && exponentBack <= MAX_PATH_LOSS_EXPONENT))
            throw SiteError(what + "path_loss_exponent " + exponent + ": expected above 0 up to 10");
        if (!(std::abs(r.x_cm) <= 1e7 && std::abs(r.y_cm) <= 1e7))
            throw SiteError(what + "expected a position within 1e7 cm of the plan's origin");
        // Fills exactly one of the height and storey columns, as row() demands.
        out << (r.kind == SurveyRecord::Kind::Wifi ? "wifi" : "beacon") << ',' << r.address << ',' << r.label
            << ',' << fixed(r.x_cm, 0) << ',' << fixed(r.y_cm, 0) << ','
            << (r.storey.empty() ? std::to_string(r.z_cm) : std::string()) << ',' << r.storey << ',' << tx
            << ',' << exponent << "\n";
    }
    return out.str();
}

// Seventeen characters are six pairs of digits and five separators, the latter at indexes 2, 5, 8,
// 11 and 14. Colons and hyphens may be mixed.
bool SurveyFile::isAddress(const std::string_view text) {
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

std::string SurveyFile::readText(const std::string& path, const std::string& what) {
    return Orvel::readWholeFile<SiteError>(path, what, "a file");
}

// Drops the sign of a value that rounds to zero: -0.3 without decimals prints as "-0" and is
// returned as "0", while "-0.5" keeps its sign.
std::string SurveyFile::fixed(const double v, const int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
    const std::string text(buf);
    return text.find_first_not_of("-0.") == std::string::npos && text[0] == '-' ? text.substr(1) : text;
}

double SurveyFile::number(const std::string& where, const char* column, const std::string& text,
                          const double lo, const double hi, const bool closedBelow) {
    double v = 0;
    // The whole text must be a decimal number, because from_chars alone would read "12abc" as 12.
    // It also rejects a leading plus sign, which is therefore stepped over.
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

// Yields one field more than there are commas, keeping empty ones: "a,,b" gives three, a trailing
// comma adds an empty last field, and an empty line gives one empty field. Spaces are not trimmed.
std::vector<std::string> SurveyFile::fields(const std::string& line) {
    std::vector<std::string> f;
    size_t pos = 0;
    while (true) {
        const size_t comma = line.find(',', pos);
        f.push_back(line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) return f;
        pos = comma + 1;
    }
}
