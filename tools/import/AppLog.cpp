/*
 * Converts a semicolon-separated sensor log, line by line, into time-ordered records, inertial
 * samples and reference points, with counts of what was converted or skipped. AppLog::read feeds
 * each line to a Reader, which picks a handler by the first field; the handler checks its fields,
 * passes the time through ordered() and appends with add(). WiFi lines differ: they gather into
 * one pending scan that endScan() appends later. A bad line raises Malformed, which is skipped or
 * turned into an ImportError, while faults in the order of times stop the import in either mode.
 */
#include "tools/import/AppLog.h"

#include "app/baro/BarometerSensorReader.h"
#include "app/observation/MACAddress.h"
#include "app/radio/OrientationSensorReader.h"
#include "app/radio/SignalStrength.h"
#include "app/radio/WiFiSensorReader.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorEntry.h"
#include "app/reader/SensorFileError.h"
#include "app/reader/SensorReader.h"
#include "app/reader/TimeOrder.h"
#include "app/truth/TruthFile.h"
#include "tools/import/ImportError.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace logimport {

namespace {

// The state of one log's reading, line after line.
class Reader {
public:
    Reader(const std::string& file, const bool strict) : strict(strict) { res.file = file; }

    AppLogImport res;

    // One line of the log, its line break removed.
    void line(const std::string& text) {
        // Header and blank lines count as well, so that messages give the line's true place in the
        // file.
        ++lineNo;
        if (!text.empty() && text[0] == '%') {
            ++res.headerLines;
            return;
        }
        if (text.find_first_not_of(" \t") == std::string::npos) {
            ++res.blankLines;
            return;
        }
        // The fields are views into `text` and must not outlive this call.
        std::vector<std::string_view> f = split(text);
        const std::string type(f[0]);
        TypeCount& count = res.counts[type];
        ++count.read;
        // A pending scan is appended before the record that follows it, so the log keeps the order
        // of the lines. This happens even if that record turns out malformed or unused.
        if (type != "WIFI") endScan();
        try {
            if (f.size() < 2) throw Malformed{"a record 'TYPE;AppTimestamp(s);...'"};
            if (type == "ACCE" || type == "GYRO") {
                inertial(f, type == "ACCE" ? sim::SensorType::ACCELEROMETER : sim::SensorType::GYROSCOPE,
                         type == "ACCE" ? res.acc : res.gyro);
            } else if (type == "PRES") {
                pressure(f);
            } else if (type == "AHRS") {
                orientation(f);
            } else if (type == "WIFI") {
                // wifi() does its own counting, because a line counts as converted only once its
                // scan is appended.
                wifi(f, count);
                return;
            } else if (type == "BLE4") {
                // On false, beacon() has already counted the line under its reason for skipping.
                if (!beacon(f, count)) return;
            } else if (type == "POSI") {
                reference(f);
            } else {
                ++count.skipped[AppLog::unusedTypes().count(type) ? "the program reads no such record"
                                                                  : "unknown record type"];
                return;
            }
            ++count.converted;
        } catch (const Malformed& m) {
            // A malformed reference point stops the import even when not strict; other records are
            // then skipped with a note.
            if (type == "POSI" || strict)
                throw ImportError(place() + ": " + type + " record: expected " + m.what);
            ++count.skipped["malformed"];
            res.malformed.push_back(place() + ": " + type + " record: expected " + m.what + "; skipped");
        }
    }

    // Adds the WiFi scan being collected, if any, as one record.
    void endScan() {
        // Without a pending scan this does nothing, so callers need not check first.
        if (!inScan) return;
        const SensorEntry se{scanTs, sim::SensorType::WIFI, scanPayload, res.file, scanLine};
        WiFiSensorReader::readWifi(se);
        // The scan's first line is passed along, since the current line is already a later one
        // when the scan ends and messages should name the scan's.
        add(ordered(scanTs, scanLine), sim::SensorType::WIFI, scanPayload, scanLine);
        // `converted` counts lines and wifiScans counts scans: three access points read at one
        // time add 3 and 1.
        res.counts["WIFI"].converted += scanLines;
        ++res.wifiScans;
        inScan = false;
        scanPayload.clear();
        scanLines = 0;
    }

private:
    bool strict;
    uint64_t lineNo = 0;
    // Time of the last record appended, after any raising. lastLine is where that time was first
    // read, which may be an earlier line than that of the last record.
    uint64_t lastTs = 0;
    uint64_t lastLine = 0;
    // the sensor log's rules for the records' times, with the lines of this log
    TimeOrder<uint64_t> order = SensorReader::timeOrder();

    // the WiFi scan being collected
    bool inScan = false;
    // The time as read, before raising, so that lines of one scan still compare equal when its
    // record is raised later.
    uint64_t scanTs = 0;
    uint64_t scanLine = 0;
    std::string scanPayload;
    uint64_t scanLines = 0;

    // A line that does not hold what its type needs.
    struct Malformed {
        // Completes a message that begins with "expected", so it is worded as what the line should
        // hold.
        std::string what;
    };

    std::string place() const { return res.file + ":" + std::to_string(lineNo); }

    // Gives at least one field, even for an empty text, and a trailing ';' adds an empty last one:
    // "PRES;1;2;" has four fields.
    static std::vector<std::string_view> split(const std::string_view s) {
        std::vector<std::string_view> f;
        size_t start = 0;
        while (true) {
            const size_t end = s.find(';', start);
            f.push_back(
                s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        return f;
    }

    // The float only checks the form; the value is read again as a double. Near 100000 s, floats
    // lie about 0.008 s apart, too coarse for times in milliseconds.
    static double number(const std::string_view text, const char* what) {
        float check = 0;
        if (!NumberText::toFloat(text, check))
            throw Malformed{std::string(what) + " as a decimal number, found '" + std::string(text) + "'"};
        return std::strtod(std::string(text).c_str(), nullptr);
    }

    static int integer(const std::string_view text, const char* what) {
        int v = 0;
        if (!NumberText::toInt(text, v))
            throw Malformed{std::string(what) + " as a decimal integer, found '" + std::string(text) + "'"};
        return v;
    }

    // Only a minimum: extra fields at the end are accepted.
    static void need(const std::vector<std::string_view>& f, const size_t n, const char* layout) {
        if (f.size() < n) {
            throw Malformed{std::string("the fields ") + layout + ", found " + std::to_string(f.size()) +
                            " field" + (f.size() == 1 ? "" : "s")};
        }
    }

    // The AppTimestamp in seconds as log milliseconds, raised to the previous
    // record's where it would go back in time.
    uint64_t appTime(const std::string_view text) {
        const double s = number(text, "the AppTimestamp (s)");
        // Written as a negation so that NaN fails too. The upper bound keeps the product below
        // 1e15, well within the integer's range.
        if (!(s >= 0 && s < 1e12))
            throw Malformed{"the AppTimestamp as seconds from 0 to 1e12, found '" + std::string(text) + "'"};
        // Rounds to the nearest millisecond: 1.2346 s becomes 1235. Raising is left to ordered(),
        // which the handlers call on this result.
        return static_cast<uint64_t>(std::llround(s * 1000.0));
    }

    // `ts` of the record on `line` (the current one by default), raised to
    // the previous record's time where it goes back by up to MAX_RAISE_ms.
    uint64_t ordered(const uint64_t ts, const uint64_t line = 0) {
        // Leaves lastTs alone; add() moves it on. Handlers call this after their field checks, so
        // a malformed line does not count as raised. For example, after 5000 ms a time of 4990 ms
        // is 10 ms back, and 5000 is returned if MAX_RAISE_ms allows that gap.
        if (res.log.empty() || ts >= lastTs) return ts;
        if (lastTs - ts > AppLog::MAX_RAISE_ms) {
            // An ImportError passes the handlers for Malformed, so too large a step back ends the
            // import even when not strict.
            throw ImportError(res.file + ":" + std::to_string(line > 0 ? line : lineNo) + ": the time " +
                              std::to_string(ts) + " ms (AppTimestamp x 1000) is " +
                              std::to_string(lastTs - ts) + " ms earlier than " + std::to_string(lastTs) +
                              " ms of line " + std::to_string(lastLine) +
                              "; expected the records in time order, where a time up to " +
                              std::to_string(AppLog::MAX_RAISE_ms) +
                              " ms earlier is raised (the app reads one sensor after the other): is the "
                              "log reversed, or two logs merged?");
        }
        ++res.timesRaised;
        return lastTs;
    }

    // Appends the record of `line` (the current one by default) once its
    // time follows the rules of a sensor log.
    void add(const uint64_t ts, const int type, std::string payload, const uint64_t line = 0) {
        const uint64_t at = line > 0 ? line : lineNo;
        // The time is tested before it is noted, so a refused record leaves `order` and the log as
        // they were.
        const std::string fault = order.fault(ts);
        if (!fault.empty())
            throw ImportError(res.file + ":" + std::to_string(at) + ": " + fault + ", found " +
                              std::to_string(ts));
        order.note(ts, at);
        // a raised time keeps the line it was first read on
        if (res.log.empty() || ts > lastTs) lastLine = at;
        res.log.push_back({ts, type, std::move(payload)});
        lastTs = ts;
    }

    // `out` is the accelerometer's or gyroscope's list in the result. Each sample keeps the
    // sensor's own time in seconds beside the log time, which may have been raised.
    void inertial(const std::vector<std::string_view>& f, const int type, std::vector<InertialSample>& out) {
        need(f, 6, "TYPE;AppTimestamp;SensorTimestamp;X;Y;Z");
        const uint64_t app = appTime(f[1]);
        InertialSample s;
        s.sensor_s = number(f[2], "the SensorTimestamp (s)");
        s.x = number(f[3], "X");
        s.y = number(f[4], "Y");
        s.z = number(f[5], "Z");
        const uint64_t ts = ordered(app);
        s.t_ms = static_cast<double>(ts);
        out.push_back(s);
        // The payload reuses the text of the fields, so the values reach the log with the digits
        // they had.
        add(ts, type, std::string(f[3]) + ";" + std::string(f[4]) + ";" + std::string(f[5]) + ";");
    }

    void pressure(const std::vector<std::string_view>& f) {
        need(f, 4, "PRES;AppTimestamp;SensorTimestamp;Pressure(mbar)");
        const uint64_t app = appTime(f[1]);
        const double hPa = number(f[3], "the pressure (mbar)");
        // One mbar is one hPa, so the value is compared and passed on without conversion.
        if (!(hPa >= BarometerSensorReader::MIN_PRESSURE_hPa &&
              hPa <= BarometerSensorReader::MAX_PRESSURE_hPa)) {
            throw Malformed{"the pressure from " +
                            NumberText::toText(BarometerSensorReader::MIN_PRESSURE_hPa) + " to " +
                            NumberText::toText(BarometerSensorReader::MAX_PRESSURE_hPa) +
                            " mbar, the range of phone barometers, found '" + std::string(f[3]) + "'"};
        }
        add(ordered(app), sim::SensorType::BAROMETER, std::string(f[3]));
    }

    void orientation(const std::vector<std::string_view>& f) {
        need(f, 6, "AHRS;AppTimestamp;SensorTimestamp;Pitch;Roll;Yaw");
        const uint64_t app = appTime(f[1]);
        const double pitch = number(f[3], "the pitch (degrees)"), roll = number(f[4], "the roll (degrees)");
        const double yaw = number(f[5], "the yaw (degrees)");
        for (const double v : {pitch, roll, yaw}) {
            // Negated so that NaN is refused as well.
            if (!(std::abs(v) <= OrientationSensorReader::MAX_ABS_deg))
                throw Malformed{"pitch, roll and yaw from -360 to 360 degrees"};
        }
        // The yaw moves to the front and changes its sense of rotation: 90 becomes 270 and -30
        // becomes 30. Pitch and roll follow as they were written.
        add(ordered(app), sim::SensorType::ORIENTATION,
            sim::format("%.3f;", AppLog::wrap360(-yaw)) + std::string(f[3]) + ";" + std::string(f[4]) + ";");
    }

    // One line of a scan: SSID (which may itself hold ';') between the two
    // timestamps and the last three fields.
    void wifi(const std::vector<std::string_view>& f, TypeCount& count) {
        try {
            need(f, 7, "WIFI;AppTimestamp;SensorTimestamp;SSID;BSSID;Frequency;RSS");
            const uint64_t app = appTime(f[1]);
            const size_t n = f.size();
            // Counted from the end because each ';' within the SSID adds a field. With one such
            // character a line has eight fields, and the BSSID is f[5] instead of f[4].
            const std::string_view mac = f[n - 3], freq = f[n - 2], rss = f[n - 1];
            if (!MACAddress::isWellFormed(mac))
                throw Malformed{"a BSSID 'aa:bb:cc:dd:ee:ff' of hex digits, found '" +
                                SensorFileError::quote(mac) + "'"};
            const int mhz = integer(freq, "the frequency (MHz)");
            const int dbm = integer(rss, "the RSS (dBm)");
            // The length is tested besides the value, since the text itself goes into the payload:
            // "02412" is in range but has five characters.
            if (!(mhz >= 1000 && mhz <= 9999) || freq.size() != 4) {
                ++count.skipped["frequency not of four digits (MHz), which the program's scan record needs"];
                return;
            }
            if (!SignalStrength::isPlausible(dbm)) {
                ++count.skipped["RSS outside " + SignalStrength::range()];
                return;
            }
            // A new time starts a new scan even with no other record in between. Lines skipped
            // above never get here, so they neither open nor close a scan.
            if (inScan && app != scanTs) endScan();
            if (!inScan) {
                inScan = true;
                scanTs = app;
                scanLine = lineNo;
            }
            scanPayload += std::string(mac) + ";" + std::string(freq) + ";" + std::string(rss) + ";";
            ++scanLines;
        } catch (const Malformed& m) {
            if (strict) throw ImportError(place() + ": WIFI record: expected " + m.what);
            ++count.skipped["malformed"];
            res.malformed.push_back(place() + ": WIFI record: expected " + m.what + "; skipped");
        }
    }

    // False when the line is skipped for a reason other than its form.
    bool beacon(const std::vector<std::string_view>& f, TypeCount& count) {
        need(f, 5, "BLE4;AppTimestamp;iBeacon;MAC;RSSI");
        const uint64_t app = appTime(f[1]);
        // Tested before the MAC and RSSI, so another kind of frame is skipped with its own reason
        // and not reported as malformed.
        if (f[2] != "iBeacon") {
            ++count.skipped[f[2] == "Eddystone" ? "Eddystone frame, no iBeacon"
                                                : "neither iBeacon nor Eddystone"];
            return false;
        }
        if (!MACAddress::isWellFormed(f[3]))
            throw Malformed{"a MAC 'aa:bb:cc:dd:ee:ff' of hex digits, found '" +
                            SensorFileError::quote(f[3]) + "'"};
        const int dbm = integer(f[4], "the RSSI (dBm)");
        if (!SignalStrength::isPlausible(dbm)) {
            ++count.skipped["RSSI outside " + SignalStrength::range()];
            return false;
        }
        add(ordered(app), sim::SensorType::BEACON, std::string(f[3]) + ";" + std::string(f[4]));
        return true;
    }

    void reference(const std::vector<std::string_view>& f) {
        need(f, 6, "POSI;Timestamp;Counter;Latitude;Longitude;FloorID");
        ReferencePoint p;
        const uint64_t app = appTime(f[1]);
        p.counter = integer(f[2], "the counter");
        // The coordinates are kept as text as well as numbers, which preserves the digits of the
        // log.
        p.latitudeText = std::string(f[3]);
        p.longitudeText = std::string(f[4]);
        p.latitude_deg = number(f[3], "the latitude (degrees)");
        p.longitude_deg = number(f[4], "the longitude (degrees)");
        if (!(std::abs(p.latitude_deg) < 90)) throw Malformed{"a latitude within (-90, 90) degrees"};
        if (!(std::abs(p.longitude_deg) <= 180)) throw Malformed{"a longitude within [-180, 180] degrees"};
        p.floor = integer(f[5], "the floor id");
        p.line = lineNo;
        // The raised time is used for both the reference point and its marker record, so the two
        // agree.
        p.ts = ordered(app);
        if (!res.references.empty()) {
            const ReferencePoint& before = res.references.back();
            // The first point has nothing to compare with. A fault here is an ImportError and so
            // ends the import in either mode.
            const std::string fault = TruthFile::orderFault(p.ts, before.ts, before.line);
            if (!fault.empty())
                throw ImportError(place() + ": POSI record: reference point " + std::to_string(p.counter) +
                                  ": " + fault + " (the markers and truth.csv of the recording)");
        }
        res.references.push_back(p);
        // The marker's payload is the counter alone; the position stays in res.references.
        add(p.ts, sim::SensorType::MARKER, std::to_string(p.counter));
    }
};

} // namespace

// Decides only which reason a skipped line is counted under; no record type is converted or
// refused because of this set.
const std::set<std::string>& AppLog::unusedTypes() {
    static const std::set<std::string> types = {"MAGN", "LIGH", "PROX", "HUMI", "TEMP", "GNSS",
                                                "BLUE", "SOUN", "RFID", "IMUX", "IMUL", "IMUI"};
    return types;
}

AppLogImport AppLog::read(std::istream& in, const std::string& file, const bool strict) {
    Reader reader(file, strict);
    std::string text;
    while (std::getline(in, text)) {
        ++reader.res.lines;
        // Drops the rest of a Windows line break, which would otherwise stick to the last field
        // and spoil its check.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        reader.line(text);
    }
    // getline stops alike at the end and on a read error; bad() tells them apart, so a partly read
    // log is not taken for a whole one.
    if (in.bad()) throw ImportError(file + ": cannot read the log to its end");
    // No line follows to close a scan at the end of the log. This has to precede the test for an
    // empty log, since a log of one WiFi scan has no record until now.
    reader.endScan();
    if (reader.res.log.empty()) {
        throw ImportError(file + ": no record the program can use (ACCE, GYRO, PRES, AHRS, WIFI, BLE4, "
                                 "POSI); expected a log of the sensor-logging app");
    }
    if (reader.res.references.empty()) {
        throw ImportError(file +
                          ": no reference point (POSI line); expected the walk's ground truth as lines "
                          "'POSI;AppTimestamp;Counter;Latitude;Longitude;FloorID;BuildingID': the "
                          "replay scores a walk against them and refuses a log without");
    }
    // A member is not moved implicitly on return, so std::move spares a copy of the whole log.
    return std::move(reader.res);
}

double AppLog::wrap360(const double deg) {
    // fmod keeps the sign of its first argument, hence the correction: -90 stays -90 and becomes
    // 270, while 725 gives 5.
    const double r = std::fmod(deg, 360.0);
    return r < 0 ? r + 360.0 : r;
}

} // namespace logimport
