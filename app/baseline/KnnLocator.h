#pragma once

// WiFi weighted k-nearest neighbours: each new scan is matched to the site's
// fingerprints as the fingerprint model matches it (FingerprintEvaluation:
// the k fingerprints of the smallest signal distance, none farther than the
// largest distance, each weighted by 1 / (1 dB + its distance)). The fix is
// the weighted mean of their plan positions, on the storey that got the
// largest share of their weights (the lowest of a tie).

#include "app/observation/WiFiObservation.h"
#include "app/radio/fingerprints/FingerprintEvaluation.h"
#include "app/site/Fingerprint.h"
#include "app/site/Site.h"

#include <cstdint>
#include <optional>
#include <vector>

struct KnnFix {
    double x_cm = 0;
    double y_cm = 0;
    // the storey number, lowest 0
    int storey = 0;
};

class KnnLocator {
public:
    KnnLocator(std::vector<Fingerprint> fingerprints, std::vector<SiteStorey> storeys,
               const FingerprintEvaluation::Model& match);

    KnnLocator(const KnnLocator&) = delete;
    KnnLocator& operator=(const KnnLocator&) = delete;

    // The fix of `scan` if it is a scan not seen before that matches a
    // fingerprint; none for the same scan again, an empty one or one that
    // matches none.
    std::optional<KnnFix> next(const WiFiObservation& scan);

    const std::vector<SiteStorey>& storeys() const { return storeys_; }

private:
    std::vector<Fingerprint> fingerprints;
    std::vector<SiteStorey> storeys_;
    std::vector<int> storeyOfFingerprint;
    FingerprintEvaluation evaluation;
    uint64_t lastScan_ms = UINT64_MAX;
};
