#pragma once

// WiFiEvaluation as an entry of the evaluation's list: scores a position
// against the last scan of surveyed access points.

#include "app/particles/SensorModel.h"
#include "app/radio/WiFiEvaluation.h"
#include "app/site/Site.h"

#include <sstream>
#include <string>

class WiFiModel : public SensorModel {
public:
    WiFiEvaluation evaluation;

    explicit WiFiModel(const Site& site, const WiFiEvaluation::Model& model = {}) : evaluation(site) {
        evaluation.model = model;
    }

    const char* name() const override { return "WiFi"; }
    bool byPosition() const override { return true; }

    // Every update takes part: a scan without surveyed access points scores 1.
    bool prepare(const MyObservation& obs) override {
        evaluation.nextObservation(obs.wifi);
        evaluation.prepare();
        return true;
    }

    double score(const MyState& state, const MyObservation& obs) const override {
        return evaluation.getProbability(state, obs);
    }

    std::string describe(const MyObservation&) const override {
        std::ostringstream out;
        out << " (its scan holds " << evaluation.obs.entries.size() << " surveyed access points)";
        return out.str();
    }

    Record scoredRecord() const override { return Record::WiFiScan; }
};
