// The phone-log import on arbitrary log text, as orvel-import reads it: the
// app's log reader returns the converted records or throws ImportError, and
// nothing else; read strictly it does the same when no line was skipped and
// refuses the log otherwise. A log that reads imports, placed by a fixed
// --georef, unless its gyroscope turns by a circle or more in one turn
// sample, which the import refuses as the replay would; the import makes a
// recording folder whose every file the evaluation reads:
// the sensor log holds the converted records in time order, each payload
// one its reader takes; the step and turn files read; truth.csv reads when
// the log has reference points.

#include "app/baro/BarometerSensorReader.h"
#include "app/radio/BeaconSensorReader.h"
#include "app/radio/OrientationSensorReader.h"
#include "app/radio/WiFiSensorReader.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/truth/TruthFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tools/import/AppLog.h"
#include "tools/import/ImportProgram.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

logimport::AppLogImport readLog(const std::string& text, const bool strict) {
    std::istringstream in(text);
    return logimport::AppLog::read(in, "log.txt", strict);
}

// Every record of the written sensor log through the reader the replay hands it to.
void checkSensorLog(const std::string& file, const logimport::AppLogImport& log) {
    SensorReader sr(file);
    BarometerSensorReader baro;
    size_t i = 0;
    uint64_t previous = 0;
    while (sr.hasNext()) {
        const SensorEntry se = sr.getNext();
        fuzzCheck(i < log.log.size(), "no record beyond the converted ones");
        fuzzCheck(se.ts == log.log[i].ts && se.idx == log.log[i].type && se.data == log.log[i].payload,
                  "the written record is the converted one");
        fuzzCheck(se.ts >= previous, "records in time order");
        previous = se.ts;
        if (se.idx == sim::SensorType::WIFI) {
            fuzzCheck(!WiFiSensorReader::readWifi(se).entries.empty(), "a scan holds an access point");
        } else if (se.idx == sim::SensorType::BEACON) {
            BeaconSensorReader::readSighting(se);
        } else if (se.idx == sim::SensorType::BAROMETER) {
            baro.readBarometer(se);
        } else if (se.idx == sim::SensorType::ORIENTATION) {
            OrientationSensorReader::read(se);
        } else if (se.idx == sim::SensorType::MARKER) {
            int counter = 0;
            fuzzCheck(NumberText::toInt(se.data, counter), "a marker holds its counter");
        }
        ++i;
    }
    fuzzCheck(i == log.log.size(), "every converted record is written");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    logimport::AppLogImport log;
    try {
        log = readLog(text, false);
    } catch (const logimport::ImportError&) {
        return 0;
    }
    try {
        const logimport::AppLogImport strict = readLog(text, true);
        fuzzCheck(log.malformed.empty(), "a strict reading refuses a malformed line");
        fuzzCheck(strict.log.size() == log.log.size(), "a strict reading converts the same records");
    } catch (const logimport::ImportError&) {
        fuzzCheck(!log.malformed.empty(), "a strict reading refuses only a log with a malformed line");
    }

    FuzzFiles files;
    const std::string logFile = files.write("log.txt", text);
    const std::string out = FuzzTempDir::get().getPath() + "/import";
    std::ostringstream report, errors;
    const int status = logimport::ImportProgram::run(
        {logFile, "--out", out, "--force", "--georef", "47.0,11.0,90"}, report, errors);
    if (status != 0 && errors.str().find(": the gyroscope readings turn by ") != std::string::npos) return 0;
    if (status != 0) std::fprintf(stderr, "%s", errors.str().c_str());
    fuzzCheck(status == 0, "a log that reads imports");
    try {
        checkSensorLog(out + "/log.csv", log);
        SensorReaderStep steps(out + "/Steps2.txt");
        while (steps.hasNext()) steps.getNext();
        SensorReaderTurn turns(out + "/Turns.txt");
        while (turns.hasNext()) turns.getNext();
        if (!log.references.empty()) TruthFile::read(out + "/truth.csv");
    } catch (const SensorFileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fuzzCheck(false, "the evaluation reads every imported file");
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fuzzCheck(false, "the evaluation reads the imported truth");
    }
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    return 0;
}
