#pragma once

// The fingerprint model: scores a position by how near it lies to the
// fingerprints whose scans look most like the last WiFi scan. Per scan the
// `neighbours` fingerprints of the smallest signal distance are found once
// (the root mean square difference of their RSSIs over the access points
// either heard, an access point not heard counting as `missing_dBm`), those
// farther than `maxDistance_dB` dropped, and each weighted by 1 / (1 dB +
// its distance). A position scores
//
//   floor + (1 - floor) × Σ w_k exp(-h_k² / 2σ²) exp(-dz_k² / 2 (1 m)²)
//
// raised to `exponent`, with h_k its horizontal and dz_k its vertical
// distance to fingerprint k, and σ = sigma_m + sigmaPerS_m × the scan's age:
// the walker has moved on since the scan. The vertical metre keeps the cloud
// on the fingerprints' storey. A scan no fingerprint matches (somewhere the
// learning walks never went) scores every position 1: it carries no
// evidence, rather than pulling the cloud to the least unlike place.
//
// Unlike the path-loss model it needs no access point's position, only walks
// with known positions, and it captures what the path-loss model cannot (walls,
// bodies, the phone); it knows nothing of places the walks did not cover.

#include "app/observation/MACAddress.h"
#include "app/observation/WiFiObservation.h"
#include "app/site/Fingerprint.h"
#include "positioning/geo/Point3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class FingerprintEvaluation {
public:
    struct Model {
        uint32_t neighbours = 4;
        double maxDistance_dB = 12.0;
        double missing_dBm = -100.0;
        double sigma_m = 3.0;
        double sigmaPerS_m = 1.0;
        double floor = 0.05;
        double exponent = 1.0;
        bool operator==(const Model&) const = default;
    };

    struct Match {
        // index into the fingerprints
        size_t index = 0;
        double distance_dB = 0;
        // normalised over the matches of the scan
        double weight = 0;
    };

    static constexpr double VERTICAL_SIGMA_m = 1.0;

    Model model;

    // The fingerprints must outlive the evaluation.
    void setFingerprints(const std::vector<Fingerprint>& fps) {
        fingerprints = &fps;
        found.clear();
    }

    // Takes the scan of the current update, before any position is scored.
    // An empty scan keeps the previous one's matches.
    void nextObservation(const WiFiObservation& scan) {
        if (scan.entries.empty() || fingerprints == nullptr) return;
        heard = readingsOf(scan);
        scan_ms = 0;
        for (const WiFiObservationEntry& e : scan.entries) scan_ms = std::max(scan_ms, e.ts);

        found.clear();
        for (size_t i = 0; i < fingerprints->size(); ++i) {
            const double d = signalDistance_dB(heard, (*fingerprints)[i].readings, model.missing_dBm);
            if (d <= model.maxDistance_dB) found.push_back(Match{i, d, 0});
        }
        const size_t keep = std::min<size_t>(found.size(), model.neighbours);
        // ties go to the earlier fingerprint, so the matches do not depend on the sort's whims
        std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(keep), found.end(),
                          [](const Match& a, const Match& b) {
                              return a.distance_dB != b.distance_dB ? a.distance_dB < b.distance_dB
                                                                    : a.index < b.index;
                          });
        found.resize(keep);
        double sum = 0;
        for (Match& m : found) sum += m.weight = 1.0 / (1.0 + m.distance_dB);
        for (Match& m : found) m.weight /= sum;
    }

    // The score of position `p_cm` at time `now_ms`; 1 while no scan matched.
    // Safe to call from several threads at once.
    double getProbability(const Point3& p_cm, const uint64_t now_ms) const {
        if (found.empty()) return 1.0;
        const double age_s = now_ms > scan_ms ? static_cast<double>(now_ms - scan_ms) / 1000.0 : 0.0;
        const double sigma_m = model.sigma_m + model.sigmaPerS_m * age_s;
        const double twoSigma2_m2 = 2.0 * sigma_m * sigma_m;
        double near = 0;
        for (const Match& m : found) {
            const Fingerprint& fp = (*fingerprints)[m.index];
            const double dx_m = (p_cm.x - fp.x_cm) / 100.0, dy_m = (p_cm.y - fp.y_cm) / 100.0;
            const double dz_m = (p_cm.z - fp.z_cm) / 100.0;
            near += m.weight * std::exp(-(dx_m * dx_m + dy_m * dy_m) / twoSigma2_m2 -
                                        dz_m * dz_m / (2.0 * VERTICAL_SIGMA_m * VERTICAL_SIGMA_m));
        }
        return std::pow(model.floor + (1.0 - model.floor) * near, model.exponent);
    }

    // The fingerprints matched to the last scan, nearest first.
    const std::vector<Match>& matches() const { return found; }

    // The root mean square RSSI difference over the access points of either
    // list (both sorted by mac), one not in a list counting as `missing_dBm`,
    // every reading no weaker than that; infinite when both lists are empty.
    static double signalDistance_dB(const std::vector<FingerprintReading>& a,
                                    const std::vector<FingerprintReading>& b, const double missing_dBm) {
        const auto level = [missing_dBm](const float rssi) { return std::max<double>(rssi, missing_dBm); };
        double sum = 0;
        size_t n = 0, i = 0, j = 0;
        while (i < a.size() || j < b.size()) {
            double d = 0;
            if (j == b.size() || (i < a.size() && a[i].mac < b[j].mac)) {
                d = level(a[i++].rssi_dBm) - missing_dBm;
            } else if (i == a.size() || b[j].mac < a[i].mac) {
                d = level(b[j++].rssi_dBm) - missing_dBm;
            } else {
                d = level(a[i++].rssi_dBm) - level(b[j++].rssi_dBm);
            }
            sum += d * d;
            ++n;
        }
        return n == 0 ? INFINITY : std::sqrt(sum / static_cast<double>(n));
    }

private:
    const std::vector<Fingerprint>* fingerprints = nullptr;
    // the last scan, sorted by mac, and its time
    std::vector<FingerprintReading> heard;
    uint64_t scan_ms = 0;
    std::vector<Match> found;
};
