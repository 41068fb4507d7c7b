/*
 * Converts a site's fingerprints between CSV text and memory. Reading goes through SurveyFile,
 * which loads the text and hands each row to a callback; the callback checks the six fields, opens
 * a new fingerprint when the scan number changes, and otherwise appends the reading to the last
 * one. Writing numbers the fingerprints afresh by their place in the list, so the scan numbers of
 * a file that was read are not kept.
 */
#include "app/site/FingerprintFile.h"

#include "app/observation/MACAddress.h"
#include "app/reader/NumberText.h"
#include "app/site/SurveyFile.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>

std::vector<Fingerprint> FingerprintFile::read(const std::string& path) {
    return parse(SurveyFile::readText(path, "fingerprint file"), path);
}

std::vector<Fingerprint> FingerprintFile::parse(const std::string& text, const std::string& path) {
    std::vector<Fingerprint> res;
    // per scan number the line it started on
    std::map<uint64_t, int> startOf;
    // The scan number of the last fingerprint in res. Its initial 0 means nothing while res is
    // empty, as 0 is also a valid scan number.
    uint64_t current = 0;
    SurveyFile::forEachRow(
        text, path, HEADER, [&](const std::string& line, const std::string& where, const int lineNr) {
            const std::vector<std::string> f = SurveyFile::fields(line);
            if (f.size() != 6)
                throw SiteError(where + "expected 6 fields (" + HEADER + "), got " +
                                std::to_string(f.size()));
            int scanNr = 0;
            if (!NumberText::toInt(f[0], scanNr) || scanNr < 0)
                throw SiteError(where + "scan: expected a whole number from 0 up, got '" + f[0] + "'");
            const uint64_t scan = static_cast<uint64_t>(scanNr);
            const float x = static_cast<float>(SurveyFile::number(where, "x_cm", f[1], -1e7, 1e7, true));
            const float y = static_cast<float>(SurveyFile::number(where, "y_cm", f[2], -1e7, 1e7, true));
            const float z = static_cast<float>(SurveyFile::number(where, "z_cm", f[3], -1e5, 1e5, true));
            if (!SurveyFile::isAddress(f[4]))
                throw SiteError(where +
                                "address: expected six two-digit hexadecimal octets separated by ':', got '" +
                                f[4] + "'");
            const float rssi = static_cast<float>(
                SurveyFile::number(where, "rssi_dbm", f[5], MIN_RSSI_dBm, MAX_RSSI_dBm, true));

            // The empty check lets a first scan numbered 0 open a fingerprint. With scans 1, 2, 1
            // the third row differs from current but is already in startOf, so emplace adds
            // nothing and the row is refused.
            if (res.empty() || scan != current) {
                const auto [it, added] = startOf.emplace(scan, lineNr);
                if (!added)
                    throw SiteError(where + "scan " + f[0] + " began on line " + std::to_string(it->second) +
                                    " and was followed by another; expected the rows of a scan together");
                res.push_back(Fingerprint{x, y, z, {}});
                current = scan;
            } else if (res.back().x_cm != x || res.back().y_cm != y || res.back().z_cm != z) {
                throw SiteError(where + "scan " + f[0] + " has another position than on line " +
                                std::to_string(startOf.at(scan)) + "; expected one position per scan");
            }
            // Compared as a number with the readings of the open scan; the same access point may
            // come again in another scan.
            const uint64_t mac = MACAddress(f[4]).asLong();
            for (const FingerprintReading& r : res.back().readings)
                if (r.mac == mac)
                    throw SiteError(where + "the address " + f[4] + " is read twice in scan " + f[0] +
                                    "; expected every access point once per scan");
            res.back().readings.push_back(FingerprintReading{mac, rssi});
        });
    // Rows may list the addresses of a scan in any order; sorting here establishes the order
    // Fingerprint promises.
    for (Fingerprint& fp : res) std::sort(fp.readings.begin(), fp.readings.end(), byMac);
    return res;
}

std::string FingerprintFile::format(const std::vector<Fingerprint>& fps,
                                    const std::vector<std::string>& comments) {
    std::ostringstream out;
    for (const std::string& c : comments) out << "# " << c << "\n";
    out << HEADER << "\n";
    // A fingerprint without readings writes no row yet still uses up its number, so the scan
    // numbers in the file can have gaps.
    for (size_t i = 0; i < fps.size(); ++i) {
        const Fingerprint& fp = fps[i];
        const std::string at = std::to_string(i + 1) + "," + SurveyFile::fixed(fp.x_cm, 1) + "," +
                               SurveyFile::fixed(fp.y_cm, 1) + "," + SurveyFile::fixed(fp.z_cm, 1) + ",";
        for (const FingerprintReading& r : fp.readings)
            out << at << MACAddress::textOf(r.mac) << "," << SurveyFile::fixed(r.rssi_dBm, 1) << "\n";
    }
    return out.str();
}
