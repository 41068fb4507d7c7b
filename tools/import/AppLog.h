#pragma once

// Reading the log of the Android sensor-logging app the IPIN competitions use
// ("GetSensorData"): one record per line, "TYPE;AppTimestamp(s);...", '%'
// lines are its header. It becomes the program's sensor log:
//
//   ACCE -> 0  accelerometer "x;y;z;" (m/s²), also the input of the step and turn detection
//   GYRO -> 3  gyroscope "x;y;z;" (rad/s), also the input of the turn detection
//   PRES -> 5  pressure (hPa)
//   AHRS -> 6  orientation "azimuth;pitch;roll;": the app's yaw grows
//              counter-clockwise (it follows the gyroscope's turns), the
//              program's azimuth is a compass direction, so azimuth = -yaw
//   WIFI -> 8  one scan: the run of WIFI lines with the same AppTimestamp
//   BLE4 -> 9  iBeacon sighting "MAC;RSSI" (Eddystone frames are skipped)
//   POSI -> 99 ground-truth marker, its payload the reference point's counter
//
// Times become integer milliseconds, AppTimestamp × 1000 rounded: the app
// stamps every sensor on one clock as it reads the data. A time earlier
// than the previous record's by up to MAX_RAISE_ms is raised to it (the app
// writes records as it reads them, so the file's order is the order of
// reading); the report counts how many were raised. A time earlier by more
// ends the import, and so do the other rules the replay has for a sensor
// log's times (SensorReader::timeOrder: consecutive records at most an hour
// apart) and for its markers and truth (reference points in increasing
// time, TruthFile::orderFault), each with the line, so that nothing is
// written that the replay refuses. A log without a reference point ends it
// too: the replay pairs every marker with a waypoint and has nothing to
// score a walk without them against. Every other record type of the app is
// counted and skipped, and so is a type the app does not document. A
// malformed line is skipped with a message "FILE:LINE: what was expected",
// or ends the import when strict; a malformed POSI line always ends it,
// since every later reference point would be paired with the wrong
// waypoint.

#include "positioning/motion/InertialSample.h"
#include "tools/sim/SimRecording.h"

#include <cstdint>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace logimport {

struct TypeCount {
    uint64_t read = 0;
    uint64_t converted = 0;
    // why lines were skipped, and how many
    std::map<std::string, uint64_t> skipped;

    uint64_t skippedTotal() const {
        uint64_t n = 0;
        for (const auto& [why, count] : skipped) n += count;
        return n;
    }
};

struct ReferencePoint {
    // log time of its marker record, ms
    uint64_t ts = 0;
    int counter = 0;
    // as the log writes them, and as numbers
    std::string latitudeText, longitudeText;
    double latitude_deg = 0, longitude_deg = 0;
    int floor = 0;
    uint64_t line = 0;
};

struct AppLogImport {
    std::string file;
    std::vector<sim::LogRecord> log;
    std::vector<InertialSample> acc, gyro;
    std::vector<ReferencePoint> references;
    // by the app's record type; lines that are no record at all under ""
    std::map<std::string, TypeCount> counts;
    uint64_t lines = 0, headerLines = 0, blankLines = 0;
    uint64_t wifiScans = 0;
    uint64_t timesRaised = 0;
    std::vector<std::string> malformed;
};

class AppLog {
public:
    AppLog() = delete;

    // The types of the app's header that the program has no record for.
    static const std::set<std::string>& unusedTypes();

    // Reads the whole log; throws ImportError for a malformed POSI line, for
    // any malformed line when `strict`, and for a log without records.
    static AppLogImport read(std::istream& in, const std::string& file, bool strict);

    // A time earlier than the one before it by at most this much is raised
    // to it: the app reads the sensors one after the other.
    static constexpr uint64_t MAX_RAISE_ms = 1000;

    static double wrap360(double deg);
};

} // namespace logimport
