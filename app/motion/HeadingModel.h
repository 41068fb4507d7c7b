#pragma once

// HeadingEvaluation as an entry of the evaluation's list: scores a
// particle's heading against the latest orientation record's azimuth, once
// there is one; the plan heading is computed once per update.

#include "app/motion/HeadingEvaluation.h"
#include "app/particles/SensorModel.h"

#include <numbers>
#include <sstream>
#include <string>

class HeadingModel : public SensorModel {
public:
    HeadingEvaluation evaluation;

    HeadingModel(const double sigma_deg, const double buildingAzimuth_deg)
        : evaluation(sigma_deg, buildingAzimuth_deg) {}

    const char* name() const override { return "heading"; }
    bool byPosition() const override { return false; }

    bool prepare(const MyObservation& obs) override {
        if (!obs.orientation.present) return false;
        heading_rad = evaluation.planHeading_rad(obs.orientation);
        return true;
    }

    double score(const MyState& state, const MyObservation&) const override {
        return evaluation.getProbability(state, heading_rad);
    }

    std::string describe(const MyObservation& obs) const override {
        std::ostringstream out;
        out << " (observed azimuth " << obs.orientation.values[0] << " degrees, that is a plan heading of "
            << evaluation.planHeading_rad(obs.orientation) * 180.0 / std::numbers::pi << " degrees; sigma "
            << evaluation.getSigma_deg() << " degrees)";
        return out.str();
    }

private:
    double heading_rad = 0;
};
