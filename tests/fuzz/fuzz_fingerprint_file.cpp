// The fingerprint reader on arbitrary CSV text: it returns fingerprints or
// throws SiteError, and nothing else. Every fingerprint read has its
// position and readings in range, each access point once and sorted by
// address; format() writes them, as orvel-calibrate does, into a file that
// reads back to the same fingerprints up to the written 0.1 cm and 0.1 dB,
// and writing those again gives the same file.

#include "app/site/Fingerprint.h"
#include "app/site/FingerprintFile.h"
#include "tests/fuzz/FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Written to 0.1, read back as the nearest float.
bool near(const float a, const float b) {
    return std::abs(static_cast<double>(a) - b) <= 0.05 + std::abs(static_cast<double>(a)) * 1e-7;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Fingerprint> fps;
    try {
        fps = FingerprintFile::parse(text, "fuzz.csv");
    } catch (const SiteError&) {
        return 0;
    }
    for (const Fingerprint& fp : fps) {
        fuzzCheck(std::abs(fp.x_cm) <= 1e7 && std::abs(fp.y_cm) <= 1e7 && std::abs(fp.z_cm) <= 1e5,
                  "a position in range");
        fuzzCheck(!fp.readings.empty(), "a scan holds a reading");
        for (size_t i = 0; i < fp.readings.size(); ++i) {
            const float rssi = fp.readings[i].rssi_dBm;
            fuzzCheck(rssi >= FingerprintFile::MIN_RSSI_dBm && rssi <= FingerprintFile::MAX_RSSI_dBm,
                      "a reading in range");
            fuzzCheck(i == 0 || fp.readings[i - 1].mac < fp.readings[i].mac,
                      "readings sorted by address, each once");
        }
    }

    std::string written;
    std::vector<Fingerprint> back;
    try {
        written = FingerprintFile::format(fps, {"written back"});
        back = FingerprintFile::parse(written, "written.csv");
    } catch (const SiteError&) {
        fuzzCheck(false, "fingerprints that read are written and read back");
    }
    fuzzCheck(back.size() == fps.size(), "every fingerprint reads back");
    for (size_t i = 0; i < back.size(); ++i) {
        const Fingerprint& a = fps[i];
        const Fingerprint& b = back[i];
        fuzzCheck(near(a.x_cm, b.x_cm) && near(a.y_cm, b.y_cm) && near(a.z_cm, b.z_cm),
                  "a position reads back as written");
        fuzzCheck(a.readings.size() == b.readings.size(), "every reading reads back");
        for (size_t k = 0; k < b.readings.size(); ++k)
            fuzzCheck(a.readings[k].mac == b.readings[k].mac &&
                          near(a.readings[k].rssi_dBm, b.readings[k].rssi_dBm),
                      "a reading reads back as written");
    }
    fuzzCheck(FingerprintFile::format(back, {"written back"}) == written,
              "writing what was read back changes nothing");
    return 0;
}
