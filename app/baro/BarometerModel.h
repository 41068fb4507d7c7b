#pragma once

// BarometerEvaluation as an entry of the evaluation's list: scores the
// pressure change a particle's own height change implies, once the barometer
// reader has produced an observation.

#include "app/baro/BarometerEvaluation.h"
#include "app/particles/SensorModel.h"

#include <sstream>
#include <string>

class BarometerModel : public SensorModel {
public:
    BarometerEvaluation evaluation;

    explicit BarometerModel(const float sigma_hPa = BarometerEvaluation::DEFINED_SIGMA_hPa)
        : evaluation(sigma_hPa) {}

    const char* name() const override { return "barometer"; }
    bool byPosition() const override { return false; }
    bool prepare(const MyObservation& obs) override { return obs.barometer != nullptr; }

    double score(const MyState& state, const MyObservation& obs) const override {
        return evaluation.getProbability(state, obs.barometer);
    }

    std::string describe(const MyObservation& obs) const override {
        std::ostringstream out;
        out << " (observed pressure change " << obs.barometer->hpa << " hPa, sigma "
            << evaluation.barometerSigma << " hPa)";
        return out.str();
    }

    Record scoredRecord() const override { return Record::Barometer; }
};
