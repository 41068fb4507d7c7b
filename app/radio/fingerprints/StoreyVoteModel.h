#pragma once

// The storey the radio votes for: per new WiFi scan, the `neighbours`
// fingerprints of the smallest signal distance (as FingerprintEvaluation finds
// them) vote for the storey they were taken on, each with its match weight,
// and a particle scores
//
//   floor + (1 - floor) × the share of the vote its storey got.
//
// Unlike the fingerprint model it ignores where on the storey the
// fingerprints lie: a few close scans from the right storey often lie metres
// off on the plan, but rarely on another storey, so the vote can correct the
// storey without pulling the cloud across the plan. The floor keeps a storey
// no fingerprint voted for alive, so that one odd scan cannot empty it.
//
// A scan is evidence once: an update without a new scan, or with one no
// fingerprint matches, is left out of the product.

#include "app/particles/SensorModel.h"
#include "app/radio/fingerprints/FingerprintEvaluation.h"
#include "app/site/Fingerprint.h"
#include "app/site/Site.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class StoreyVoteModel : public SensorModel {
public:
    // The fingerprints and storeys need not outlive the model; `match` gives
    // the signal distance and the number of neighbours, `floor` lies in [0, 1].
    StoreyVoteModel(const std::vector<Fingerprint>& fingerprints, std::vector<SiteStorey> storeys,
                    const FingerprintEvaluation::Model& match, const double floor)
        : fingerprints(fingerprints), storeys(std::move(storeys)), floor(floor) {
        evaluation.model = match;
        evaluation.setFingerprints(this->fingerprints);
        storeyOfFingerprint.reserve(this->fingerprints.size());
        for (const Fingerprint& fp : this->fingerprints)
            storeyOfFingerprint.push_back(Site::storeyOf(this->storeys, fp.z_cm));
        likelihood.assign(std::max<size_t>(1, this->storeys.size()), 1.0);
    }

    const char* name() const override { return "storey vote"; }
    bool byPosition() const override { return true; }

    bool prepare(const MyObservation& obs) override {
        voted = -1;
        if (obs.wifi.entries.empty()) return false;
        uint64_t scan_ms = 0;
        for (const WiFiObservationEntry& e : obs.wifi.entries) scan_ms = std::max(scan_ms, e.ts);
        if (scan_ms == lastScan_ms) return false;
        lastScan_ms = scan_ms;
        evaluation.nextObservation(obs.wifi);
        if (evaluation.matches().empty()) return false;
        std::fill(likelihood.begin(), likelihood.end(), floor);
        for (const FingerprintEvaluation::Match& m : evaluation.matches())
            likelihood[static_cast<size_t>(storeyOfFingerprint[m.index])] += (1.0 - floor) * m.weight;
        const int best =
            static_cast<int>(std::max_element(likelihood.begin(), likelihood.end()) - likelihood.begin());
        inARow = best == lastVote ? inARow + 1 : 1;
        lastVote = best;
        voted = best;
        return true;
    }

    double score(const MyState& state, const MyObservation&) const override {
        return likelihood[static_cast<size_t>(Site::storeyOf(storeys, state.pCur.z))];
    }

    // The likelihood of every storey in the last scored update, lowest first.
    const std::vector<double>& storeyLikelihoods() const { return likelihood; }

    // The storey of the highest likelihood (the lowest of a tie) if the last
    // update was scored, else -1.
    int votedStorey() const { return voted; }

    // votedStorey() if at least the last `scans` scored scans, this update's
    // among them, voted for it, else -1: one scan of a storey's fingerprints
    // heard through a ceiling is no reason to move a cloud there.
    int votedStoreyInARow(const uint32_t scans) const { return voted >= 0 && inARow >= scans ? voted : -1; }

    std::string describe(const MyObservation&) const override {
        std::string out = " (storey likelihoods";
        for (const double l : likelihood) out += " " + std::to_string(l);
        return out + ")";
    }

    Record scoredRecord() const override { return Record::WiFiScan; }

private:
    std::vector<Fingerprint> fingerprints;
    std::vector<SiteStorey> storeys;
    double floor;
    FingerprintEvaluation evaluation;
    std::vector<int> storeyOfFingerprint;
    std::vector<double> likelihood;
    uint64_t lastScan_ms = UINT64_MAX;
    int voted = -1;
    int lastVote = -1;
    uint32_t inARow = 0;
};
