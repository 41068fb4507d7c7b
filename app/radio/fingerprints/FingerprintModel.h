#pragma once

// FingerprintEvaluation as an entry of the evaluation's list: scores a
// position against the fingerprints matched to the last scan.

#include "app/particles/SensorModel.h"
#include "app/radio/fingerprints/FingerprintEvaluation.h"
#include "app/site/Fingerprint.h"

#include <string>
#include <vector>

class FingerprintModel : public SensorModel {
public:
    FingerprintEvaluation evaluation;

    // The fingerprints must outlive the model.
    explicit FingerprintModel(const std::vector<Fingerprint>& fingerprints,
                              const FingerprintEvaluation::Model& model = {}) {
        evaluation.model = model;
        evaluation.setFingerprints(fingerprints);
    }

    const char* name() const override { return "fingerprint"; }
    bool byPosition() const override { return true; }

    bool prepare(const MyObservation& obs) override {
        evaluation.nextObservation(obs.wifi);
        return true;
    }

    double score(const MyState& state, const MyObservation& obs) const override {
        return evaluation.getProbability(state.pCur, obs.latestSensorDataTS);
    }

    std::string describe(const MyObservation&) const override {
        return " (" + std::to_string(evaluation.matches().size()) + " fingerprints matched the last scan)";
    }

    Record scoredRecord() const override { return Record::WiFiScan; }
};
