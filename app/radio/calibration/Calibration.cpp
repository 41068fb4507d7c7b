/*
 * Turns recordings with a true trajectory into signal readings at known positions, then fits
 * path-loss parameters to each sender heard. Observations::read takes one recording at a time and
 * appends to the same maps, fingerprints and counts, so the recordings to be used must be read
 * before Calibration::fitAll runs over them. A sender passes a screening first, and a reason in
 * its outcome's leftOut stops the fit. For WiFi senders the fit may also be tied to given storey
 * heights, where StoreyVisits tells which storeys the recordings really stood on.
 */
#include "app/radio/calibration/Calibration.h"

#include "app/observation/MACAddress.h"
#include "app/radio/BeaconSensorReader.h"
#include "app/radio/WiFiSensorReader.h"
#include "app/reader/RecordingFiles.h"
#include "app/reader/SensorFileError.h"
#include "app/reader/SensorReader.h"
#include "app/truth/TruthFile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

namespace calibration {

namespace {

// The scan's entries all carry its time.
void addFingerprint(std::vector<Fingerprint>& fingerprints, std::vector<bool>& level,
                    const WiFiObservation& scan, const TruthFile& truth) {
    // front() needs a non-empty scan; Observations::read skips empty ones before calling.
    const double t_ms = static_cast<double>(scan.entries.front().ts);
    if (!truth.covers(t_ms)) return;
    const Point3 at = truth.at(t_ms);
    Fingerprint fp{at.x, at.y, at.z, readingsOf(scan)};
    fingerprints.push_back(std::move(fp));
    // Pushed together with the fingerprint, so that level[i] describes fingerprints[i];
    // StoreyVisits::of relies on the shared index.
    level.push_back(Standing::level(truth, t_ms));
}

// Cuts the fraction off: 1234.9 becomes "1234".
std::string ms(const double t_ms) {
    return std::to_string(static_cast<uint64_t>(t_ms));
}

void place(std::map<uint64_t, Heard>& into, const std::string& mac, const size_t recording,
           const uint64_t line, const Point3& at, const int rssi) {
    // Readings are grouped by the numeric address across recordings, while the text kept for
    // reports is that of the sender's first reading.
    Heard& h = into[MACAddress(mac).asLong()];
    if (h.address.empty()) h.address = mac;
    h.add(recording, line, Reading{at.x, at.y, at.z, static_cast<double>(rssi)});
}

bool finite(const Fit& f) {
    return std::isfinite(f.x_cm) && std::isfinite(f.y_cm) && std::isfinite(f.z_cm) &&
           std::isfinite(f.tx_dBm) && std::isfinite(f.exponent) && std::isfinite(f.rmse_dB);
}

std::string oneDecimal(const double v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.1f", v);
    return buf;
}

// An empty leftOut means the sender may be fitted. Too few scans is reported ahead of too little
// spread, and the spread is required of WiFi only, since a beacon is fitted at its given position.
Outcome screened(const std::string& kind, const Heard& heard, const CalibrationSettings& s) {
    Outcome o;
    o.kind = kind;
    o.address = heard.address;
    o.readings = heard.readings.size();
    o.scans = heard.scans;
    o.spread_m = heard.spread_m();
    if (heard.scans < s.minScans)
        o.leftOut = "heard in " + std::to_string(heard.scans) + " scans, fewer than the " +
                    std::to_string(s.minScans) + " required (--min-scans)";
    else if (kind == "wifi" && o.spread_m < s.minSpread_m)
        o.leftOut = "heard from positions spread over " + oneDecimal(o.spread_m) + " m, less than the " +
                    oneDecimal(s.minSpread_m) + " m required (--min-spread)";
    return o;
}

} // namespace

// Compares the heights STILL_ms before and after the time, so walking on one storey counts as
// level while a climb of more than STILL_cm between the two ends does not.
bool Standing::level(const Truth& truth, const double t_ms) {
    return std::abs(truth.at(t_ms + STILL_ms).z - truth.at(t_ms - STILL_ms).z) <= STILL_cm;
}

RecordingFolder RecordingFolder::find(const std::string& folder) {
    namespace fs = std::filesystem;
    // With an error code the file checks return false instead of throwing, so an unreadable path
    // also ends in the SensorFileError below.
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw SensorFileError(folder +
                              ": not a folder; expected a recording folder with a sensor log and truth.csv");
    RecordingFolder r;
    r.folder = folder;
    r.truth = ::RecordingFiles::join(folder, TruthFile::FILE_NAME);
    if (!fs::is_regular_file(r.truth, ec))
        throw SensorFileError(folder + ": no truth.csv; expected the true trajectory beside the sensor log");
    r.log = ::RecordingFiles::join(folder, ::RecordingFiles::findLog(folder));
    return r;
}

void Heard::add(const size_t recording, const uint64_t line, const Reading& r) {
    readings.push_back(r);
    if (lastScan != std::pair(recording, line)) ++scans, lastScan = {recording, line};
}

// Root mean square horizontal distance of the readings from their centre, ignoring height. Two
// readings 1000 cm apart lie 500 cm from the centre each, which gives 5.0 m.
double Heard::spread_m() const {
    if (readings.empty()) return 0.0;
    double sx = 0, sy = 0;
    for (const Reading& r : readings) sx += r.x_cm, sy += r.y_cm;
    const double n = static_cast<double>(readings.size());
    const double cx = sx / n, cy = sy / n;
    double ss = 0;
    for (const Reading& r : readings) ss += (r.x_cm - cx) * (r.x_cm - cx) + (r.y_cm - cy) * (r.y_cm - cy);
    return std::sqrt(ss / n) / 100.0;
}

void Observations::read(const RecordingFolder& rec, const std::vector<KnownBeacon>& known) {
    const TruthFile truth = TruthFile::read(rec.truth);
    std::unordered_map<MACAddress, bool> isKnown;
    for (const KnownBeacon& b : known) isKnown[MACAddress(b.address)] = true;
    RecordingCounts counts;
    counts.folder = rec.folder;
    // The position this recording takes in `recordings` once its counts are appended at the end.
    const size_t index = recordings.size();
    SensorReader log(rec.log);
    uint64_t firstScan_ms = 0, lastScan_ms = 0;
    while (log.hasNext()) {
        const SensorEntry se = log.getNext();
        if (se.idx == 8) {
            const WiFiObservation scan = WiFiSensorReader::readWifi(se);
            if (scan.entries.empty()) continue;
            if (counts.scans++ == 0) firstScan_ms = se.ts;
            lastScan_ms = se.ts;
            addFingerprint(fingerprints, level, scan, truth);
            for (const WiFiObservationEntry& e : scan.entries) {
                if (!truth.covers(static_cast<double>(e.ts))) {
                    ++counts.outsideTruth;
                    continue;
                }
                ++counts.readings;
                place(wifi, e.mac, index, se.line, truth.at(static_cast<double>(e.ts)), e.rssi);
            }
        } else if (se.idx == 9) {
            const BeaconObservationEntry s = BeaconSensorReader::readSighting(se);
            // Sightings of beacons not in the list are dropped before any count, so outsideTruth
            // does not include them.
            if (isKnown.count(MACAddress(s.mac)) == 0) continue;
            if (!truth.covers(static_cast<double>(s.ts))) {
                ++counts.outsideTruth;
                continue;
            }
            ++counts.beaconSightings;
            place(beacons, s.mac, index, se.line, truth.at(static_cast<double>(s.ts)), s.rssi);
        }
    }
    // A log without WiFi scans is accepted; only scans of which no reading falls within the
    // trajectory are an error, as happens when the two files use different clocks.
    if (counts.scans > 0 && counts.readings == 0)
        throw SensorFileError(rec.truth + ": the true trajectory (" + ms(truth.getPath().firstTime_ms()) +
                              " to " + ms(truth.getPath().lastTime_ms()) +
                              " ms) covers none of the WiFi scans of " + rec.log + " (" +
                              std::to_string(firstScan_ms) + " to " + std::to_string(lastScan_ms) +
                              " ms); expected times on the sensor log's clock");
    recordings.push_back(counts);
}

std::vector<Outcome> Calibration::fitAll(const Observations& obs, const std::vector<KnownBeacon>& known,
                                         const CalibrationSettings& s) {
    std::vector<Outcome> res;
    const StoreyVisits visits = StoreyVisits::of(obs, s);
    std::unordered_map<MACAddress, bool> beaconAddress;
    for (const KnownBeacon& b : known) beaconAddress[MACAddress(b.address)] = true;
    for (const auto& [mac, heard] : obs.wifi) {
        Outcome o = screened("wifi", heard, s);
        // Replaces any reason from the screening, so a listed beacon is never fitted as a WiFi
        // access point.
        if (beaconAddress.count(MACAddress(heard.address)) != 0)
            o.leftOut = "the address is a beacon of the beacon file";
        if (o.leftOut.empty()) {
            o.fit = PathLossFit::fitFree(heard.readings, s.wifi);
            if (!s.heights_cm.empty() && s.unvisitedCostCut > 0)
                o.snapped = fitOnVisited(heard.readings, s, visits, o);
            else if (!s.heights_cm.empty())
                o.snapped = PathLossFit::fitAtHeights(heard.readings, s.wifi, s.heights_cm);
            if (!finite(o.chosen())) o.leftOut = "the fit did not converge to finite values";
        }
        res.push_back(std::move(o));
    }
    // Goes through the list, not the sightings, so that a beacon never heard still gets an
    // outcome.
    for (const KnownBeacon& b : known) {
        const auto it = obs.beacons.find(MACAddress(b.address).asLong());
        Outcome o;
        if (it == obs.beacons.end()) {
            o.kind = "beacon";
            o.address = b.address;
            o.leftOut = "never heard";
        } else {
            o = screened("beacon", it->second, s);
            // The list's spelling of the address replaces the one from the log.
            o.address = b.address;
            if (o.leftOut.empty()) {
                o.fit = PathLossFit::fitRadio(it->second.readings, s.beacons, b.x_cm, b.y_cm, b.z_cm);
                if (!finite(*o.fit)) o.leftOut = "the fit did not converge to finite values";
            }
        }
        res.push_back(std::move(o));
    }
    return res;
}

StoreyVisits StoreyVisits::of(const Observations& obs, const CalibrationSettings& s) {
    StoreyVisits v;
    v.scans.assign(s.heights_cm.size(), 0);
    for (size_t i = 0; i < obs.fingerprints.size(); ++i) {
        if (!obs.level[i]) continue;
        // Each height is tested on its own, so a scan counts for every storey height that
        // Standing::on accepts.
        for (size_t k = 0; k < s.heights_cm.size(); ++k)
            if (Standing::on(obs.fingerprints[i].z_cm, s.heights_cm[k])) ++v.scans[k];
    }
    // `visited` keeps the order of heights_cm, by which fitOnVisited indexes it.
    for (const size_t n : v.scans) v.visited.push_back(n >= s.minVisitScans);
    return v;
}

Fit Calibration::fitOnVisited(const std::vector<Reading>& readings, const CalibrationSettings& s,
                              const StoreyVisits& visits, Outcome& outcome) {
    Fit onVisited, elsewhere;
    for (size_t k = 0; k < s.heights_cm.size(); ++k) {
        // Keeps two running bests, one per group of storeys; on equal cost the height listed first
        // stays.
        Fit& best = visits.visited[k] ? onVisited : elsewhere;
        const Fit f = PathLossFit::fitAtHeight(readings, s.wifi, s.heights_cm[k]);
        if (f.cost < best.cost) best = f;
    }
    // An unvisited storey wins only by a clear margin. With a cut of 0.2 and a visited cost of 100
    // it must cost less than 80; at 85 the visited fit is returned and the cheaper one is noted in
    // `avoided`.
    if (elsewhere.cost < (1.0 - s.unvisitedCostCut) * onVisited.cost) return elsewhere;
    if (elsewhere.cost < onVisited.cost) outcome.avoided = elsewhere;
    return onVisited;
}

} // namespace calibration
