#pragma once

// Learning the radio survey from recordings with known positions. Every
// WiFi reading (and, for beacons of known position, every sighting) is
// placed at the true position of its time: a scan's entries all carry the
// scan's timestamp, so a reading belongs to where the phone was when the scan
// was logged. Per transmitter the readings are fitted with PathLossFit; a
// transmitter heard in too few scans or from too small a patch of floor is
// left out with the reason.

#include "app/radio/calibration/PathLossFit.h"
#include "app/site/Fingerprint.h"
#include "app/site/Site.h"
#include "app/truth/Truth.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calibration {

// The files of one recording folder: its sensor log (found as the replay
// finds it, RecordingFiles) and its truth.csv.
struct RecordingFolder {
    std::string folder, log, truth;

    static RecordingFolder find(const std::string& folder);
};

// Everything heard of one transmitter.
struct Heard {
    // the address as first read
    std::string address;
    std::vector<Reading> readings;
    size_t scans = 0;
    // the scan that added the last reading: recording and line
    std::pair<size_t, uint64_t> lastScan{SIZE_MAX, 0};

    void add(size_t recording, uint64_t line, const Reading& r);

    // Root mean square distance of the readings from their centroid on the plan, m.
    double spread_m() const;
};

// What one recording gave.
struct RecordingCounts {
    std::string folder;
    size_t scans = 0, readings = 0, beaconSightings = 0;
    // readings and sightings whose time lies outside the true trajectory
    size_t outsideTruth = 0;
};

// Where a walker stands on a storey rather than on the stairs: within
// ON_STOREY_cm of the storey's height by the truth, and the truth rising or
// falling no more than STILL_cm between STILL_ms before and after.
struct Standing {
    static constexpr double ON_STOREY_cm = 50;
    static constexpr double STILL_ms = 1000;
    static constexpr double STILL_cm = 20;

    static bool level(const Truth& truth, double t_ms);
    static bool on(double z_cm, double height_cm) { return std::abs(z_cm - height_cm) <= ON_STOREY_cm; }
};

// A beacon whose position is known: a beacon row of a survey file.
using KnownBeacon = SurveyRecord;

struct Observations {
    std::map<uint64_t, Heard> wifi;
    std::map<uint64_t, Heard> beacons;
    std::vector<RecordingCounts> recordings;
    // every scan inside the true trajectory's time span, at its true position
    std::vector<Fingerprint> fingerprints;
    // per fingerprint: whether the walker stood level there (Standing::level)
    std::vector<bool> level;

    // Reads one recording folder; sightings of beacons not in `known` are not kept.
    void read(const RecordingFolder& rec, const std::vector<KnownBeacon>& known);
};

struct CalibrationSettings {
    FitSettings wifi;
    FitSettings beacons;
    size_t minScans = 20;
    double minSpread_m = 2.0;
    // Storey heights to snap to; empty: z stays as fitted.
    std::vector<double> heights_cm;
    // A storey of `heights_cm` counts as visited where at least this many of
    // the walks' scans were taken standing on it; a walk that only passes
    // through a storey on the stairs does not visit it.
    size_t minVisitScans = 20;
    // An access point goes on a storey no walk visited only where that cuts
    // the fit's cost by at least this share below the best visited storey's:
    // a storey without a walk on it is heard only through ceilings, where a
    // storey loss on one side fits the readings about as well as on the
    // other, and an access point put there would draw the filter onto a
    // storey nobody walked. 0: every storey alike; 1: visited storeys only.
    double unvisitedCostCut = 0;
};

// How many of the walks' scans were taken standing on each storey of
// `heights_cm` (Standing), and whether that makes it visited.
struct StoreyVisits {
    std::vector<size_t> scans;
    std::vector<bool> visited;

    static StoreyVisits of(const Observations& obs, const CalibrationSettings& s);
};

// The outcome for one transmitter: fitted, or left out with the reason.
struct Outcome {
    std::string kind, address;
    size_t readings = 0, scans = 0;
    double spread_m = 0;
    // z free (WiFi) or the known position (beacons)
    std::optional<Fit> fit;
    // z held at the nearest storey height (WiFi with heights)
    std::optional<Fit> snapped;
    // the better fit on a storey no walk visited that the cost cut turned down
    std::optional<Fit> avoided;
    std::string leftOut;

    // The fit the survey takes.
    const Fit& chosen() const { return snapped ? *snapped : *fit; }
};

class Calibration {
public:
    static std::vector<Outcome> fitAll(const Observations& obs, const std::vector<KnownBeacon>& known,
                                       const CalibrationSettings& s);

    // The fit at the storey heights under the cost cut for unvisited storeys;
    // sets `outcome.avoided` when a better fit on an unvisited storey was
    // turned down.
    static Fit fitOnVisited(const std::vector<Reading>& readings, const CalibrationSettings& s,
                            const StoreyVisits& visits, Outcome& outcome);
};

} // namespace calibration
