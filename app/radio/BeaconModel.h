#pragma once

// BeaconEvaluation as an entry of the evaluation's list: scores a position
// against the beacon window, looked up in the survey once per update.

#include "app/particles/SensorModel.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/site/Site.h"

#include <string>

class BeaconModel : public SensorModel {
public:
    BeaconEvaluation evaluation;

    explicit BeaconModel(const Site& site, const BeaconEvaluation::Model& model = {}) : evaluation(site) {
        evaluation.model = model;
    }

    const char* name() const override { return "beacon"; }
    bool byPosition() const override { return true; }

    bool prepare(const MyObservation& obs) override {
        window = evaluation.prepare(obs);
        return true;
    }

    double score(const MyState& state, const MyObservation&) const override {
        return evaluation.getProbability(state, window);
    }

    std::string describe(const MyObservation& obs) const override {
        return " (its window holds " + std::to_string(obs.beacons.entries.size()) + " sightings)";
    }

    Record scoredRecord() const override { return Record::Beacon; }

private:
    BeaconEvaluation::Window window;
};
