// The survey reader on arbitrary CSV text, with the storeys "-1", "0" and
// "1" at -280, 0 and 380 cm: it returns records or throws SiteError, and
// nothing else. Every record read has a surveyed address of its own and its
// numbers in range; format() writes the records, as orvel-calibrate does
// (all but an exponent below 0.005, which it refuses), into a file that
// reads back to the same records up to the written precision, and writing
// those again gives the same file.

#include "app/site/Site.h"
#include "app/site/SurveyFile.h"
#include "tests/fuzz/FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<SiteStorey> storeys() {
    std::vector<SiteStorey> res(3);
    res[0].name = "-1";
    res[0].height_cm = -280;
    res[1].name = "0";
    res[1].height_cm = 0;
    res[2].name = "1";
    res[2].height_cm = 380;
    return res;
}

void checkRecord(const SurveyRecord& r) {
    fuzzCheck(SurveyFile::isAddress(r.address), "an address of six octets");
    fuzzCheck(std::abs(r.x_cm) <= 1e7 && std::abs(r.y_cm) <= 1e7, "a position within range");
    fuzzCheck(r.tx_dBm >= SurveyFile::MIN_TX_dBm && r.tx_dBm <= SurveyFile::MAX_TX_dBm, "a power in range");
    fuzzCheck(r.pathLossExponent > 0 && r.pathLossExponent <= SurveyFile::MAX_PATH_LOSS_EXPONENT,
              "an exponent in range");
}

// Whether `b` is `a` as written: positions to whole cm, the power to 0.1 dB, the exponent to 0.01.
bool sameAsWritten(const SurveyRecord& a, const SurveyRecord& b) {
    constexpr double SLACK = 1e-9;
    return a.kind == b.kind && a.address == b.address && a.label == b.label && a.storey == b.storey &&
           a.z_cm == b.z_cm && std::abs(a.x_cm - b.x_cm) <= 0.5 + SLACK &&
           std::abs(a.y_cm - b.y_cm) <= 0.5 + SLACK && std::abs(a.tx_dBm - b.tx_dBm) <= 0.05 + SLACK &&
           std::abs(a.pathLossExponent - b.pathLossExponent) <= 0.005 + SLACK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<SiteStorey> levels = storeys();
    std::vector<SurveyRecord> records;
    try {
        records = SurveyFile::parse(text, "fuzz.csv", levels);
    } catch (const SiteError&) {
        return 0;
    }
    std::set<std::string> addresses;
    for (const SurveyRecord& r : records) {
        checkRecord(r);
        std::string lower = r.address;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lower[2] = lower[5] = lower[8] = lower[11] = lower[14] = ':';
        fuzzCheck(addresses.insert(lower).second, "every sender once");
    }

    // The writer refuses an exponent that its two decimals would write as 0.00.
    for (const SurveyRecord& r : records)
        if (r.pathLossExponent < 0.005) return 0;

    std::string written;
    std::vector<SurveyRecord> back;
    try {
        written = SurveyFile::format(records, {"written back"});
        back = SurveyFile::parse(written, "written.csv", levels);
    } catch (const SiteError&) {
        fuzzCheck(false, "records that read are written and read back");
    }
    fuzzCheck(back.size() == records.size(), "every record reads back");
    for (size_t i = 0; i < back.size(); ++i)
        fuzzCheck(sameAsWritten(records[i], back[i]), "a record reads back as it was written");
    fuzzCheck(SurveyFile::format(back, {"written back"}) == written,
              "writing what was read back changes nothing");
    return 0;
}
