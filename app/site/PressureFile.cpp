/*
 * Converts the pressure reference between CSV text and rows. Parsing checks each row against the
 * site's storeys and against the rows before it, so the storeys must be known first, and the first
 * row that fails ends it with a SiteError. Accepted rows keep the order of the file.
 */
#include "app/site/PressureFile.h"

#include "app/site/SurveyFile.h"

#include <charconv>
#include <sstream>

namespace {

// Parses an unsigned number that must fill the whole text, so '12a', ' 12', '-1' and an empty
// field are refused, as is a value too large for 64 bits. The smallest value allowed is lo; the
// only upper limit is that of the type.
uint64_t whole(const std::string& where, const char* column, const std::string& text, const uint64_t lo) {
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo)
        throw SiteError(where + column + ": expected a whole number from " + std::to_string(lo) +
                        " up, got '" + text + "'");
    return v;
}

} // namespace

std::vector<StoreyPressure> PressureFile::read(const std::string& path,
                                               const std::vector<SiteStorey>& storeys) {
    return parse(SurveyFile::readText(path, "pressure reference"), path, storeys);
}

std::vector<StoreyPressure> PressureFile::parse(const std::string& text, const std::string& path,
                                                const std::vector<SiteStorey>& storeys) {
    std::vector<StoreyPressure> res;
    SurveyFile::forEachRow(text, path, HEADER, [&](const std::string& line, const std::string& where, int) {
        const std::vector<std::string> f = SurveyFile::fields(line);
        if (f.size() != 6)
            throw SiteError(where + "expected 6 fields (" + HEADER + "), got " + std::to_string(f.size()));
        bool known = false;
        for (const SiteStorey& s : storeys) known = known || s.name == f[0];
        if (!known) {
            // The list of names, such as '0', '1', is put together only once the lookup has
            // failed.
            std::string names;
            for (const SiteStorey& s : storeys) names += (names.empty() ? "'" : ", '") + s.name + "'";
            throw SiteError(where + "storey: '" + f[0] + "' is no storey of the site; expected one of " +
                            names);
        }
        for (const StoreyPressure& p : res)
            if (p.storey == f[0])
                throw SiteError(where + "storey '" + f[0] + "' given twice; expected one row per storey");
        StoreyPressure p;
        p.storey = f[0];
        p.hPa = SurveyFile::number(where, "hpa", f[1], MIN_hPa, MAX_hPa, true);
        p.samples = whole(where, "samples", f[2], 1);
        p.walks = whole(where, "walks", f[3], 1);
        p.first_ms = whole(where, "first_ms", f[4], 0);
        // The lower limit is the row's own first_ms, which must therefore be parsed before; equal
        // times are accepted.
        p.last_ms = whole(where, "last_ms", f[5], p.first_ms);
        res.push_back(p);
    });
    return res;
}

std::string PressureFile::format(const std::vector<StoreyPressure>& rows,
                                 const std::vector<std::string>& comments) {
    std::ostringstream out;
    for (const std::string& c : comments) out << "# " << c << "\n";
    out << HEADER << "\n";
    for (const StoreyPressure& p : rows) {
        // Skipped because parse demands at least one sample and would refuse the row.
        if (p.samples == 0) continue;
        out << p.storey << "," << SurveyFile::fixed(p.hPa, 3) << "," << p.samples << "," << p.walks << ","
            << p.first_ms << "," << p.last_ms << "\n";
    }
    return out.str();
}
