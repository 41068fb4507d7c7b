/*
 * Turns a WiFi scan into at most one fix. The constructor looks up each fingerprint's storey once,
 * and next() drops repeated scans, has the rest matched, then averages positions and lets the
 * weights vote on the storey.
 */
#include "app/baseline/KnnLocator.h"

#include <algorithm>
#include <utility>

KnnLocator::KnnLocator(std::vector<Fingerprint> fingerprints, std::vector<SiteStorey> storeys,
                       const FingerprintEvaluation::Model& match)
    : fingerprints(std::move(fingerprints)), storeys_(std::move(storeys)) {
    evaluation.model = match;
    evaluation.setFingerprints(this->fingerprints);
    storeyOfFingerprint.reserve(this->fingerprints.size());
    for (const Fingerprint& fp : this->fingerprints)
        storeyOfFingerprint.push_back(Site::storeyOf(storeys_, fp.z_cm));
}

std::optional<KnnFix> KnnLocator::next(const WiFiObservation& scan) {
    if (scan.entries.empty()) return std::nullopt;
    uint64_t scan_ms = 0;
    for (const WiFiObservationEntry& e : scan.entries) scan_ms = std::max(scan_ms, e.ts);
    // A scan is recognised by its newest entry's time. The initial UINT64_MAX lets a scan at time
    // 0 count as new.
    if (scan_ms == lastScan_ms) return std::nullopt;
    lastScan_ms = scan_ms;
    evaluation.nextObservation(scan);
    if (evaluation.matches().empty()) return std::nullopt;

    KnnFix fix;
    std::vector<double> vote(std::max<size_t>(1, storeys_.size()), 0.0);
    for (const FingerprintEvaluation::Match& m : evaluation.matches()) {
        const Fingerprint& fp = fingerprints[m.index];
        // No division follows, so these sums are a mean only if the match weights add up to 1.
        fix.x_cm += m.weight * fp.x_cm;
        fix.y_cm += m.weight * fp.y_cm;
        vote[static_cast<size_t>(storeyOfFingerprint[m.index])] += m.weight;
    }
    fix.storey = static_cast<int>(std::max_element(vote.begin(), vote.end()) - vote.begin());
    return fix;
}
