#pragma once

// HeadingEvaluation as an entry of the evaluation's list: scores a
// particle's heading against the latest orientation record's azimuth, once
// there is one; the plan heading is computed once per update.
//
// A magnetometer near steel or cables swings the azimuth while the walker
// goes straight on, and a likelihood that follows it turns the whole cloud.
// With an agreement window the azimuth counts only as far as its change over
// the last window_s seconds agrees with the turns the gyroscope reported over
// the same time: the likelihood is raised to the power w = exp(-½ (d /
// sigma)²), d being the angle between the two changes, so an azimuth that
// swings alone is left out (w near 0) and one that turns with the gyroscope
// counts in full. A disturbance that lasts longer than the window agrees
// again once its swing has left the window and then counts; a drift of the
// gyroscope of a few degrees per minute barely lowers the weight.

#include "app/motion/HeadingEvaluation.h"
#include "app/particles/SensorModel.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <numbers>
#include <sstream>
#include <string>

struct HeadingAgreement {
    // 0: the azimuth always counts in full.
    double window_s = 0;
    double sigma_deg = 15;
};

class HeadingModel : public SensorModel {
public:
    HeadingEvaluation evaluation;

    HeadingModel(const double sigma_deg, const double buildingAzimuth_deg,
                 const HeadingAgreement agreement = {})
        : evaluation(sigma_deg, buildingAzimuth_deg), agreement(agreement) {}

    const char* name() const override { return "heading"; }
    bool byPosition() const override { return false; }

    bool prepare(const MyObservation& obs) override {
        if (agreement.window_s > 0 && obs.turn != nullptr)
            gyro_rad += static_cast<double>(obs.turn->delta_heading) * std::numbers::pi / 180.0;
        if (!obs.orientation.present) return false;
        heading_rad = evaluation.planHeading_rad(obs.orientation);
        if (agreement.window_s > 0) weight = agreementWeight(obs.latestSensorDataTS);
        return true;
    }

    double score(const MyState& state, const MyObservation&) const override {
        const double p = evaluation.getProbability(state, heading_rad);
        return weight == 1.0 ? p : std::pow(p, weight);
    }

    // The power the latest likelihood was raised to: 1 without an agreement window.
    double agreementWeight() const { return weight; }

    std::string describe(const MyObservation& obs) const override {
        std::ostringstream out;
        out << " (observed azimuth " << obs.orientation.values[0] << " degrees, that is a plan heading of "
            << evaluation.planHeading_rad(obs.orientation) * 180.0 / std::numbers::pi << " degrees; sigma "
            << evaluation.getSigma_deg() << " degrees";
        if (agreement.window_s > 0) out << "; weighted " << weight << " by its agreement with the gyroscope";
        out << ")";
        return out.str();
    }

private:
    // The unwrapped azimuth heading and the summed gyroscope turns at one update.
    struct Mark {
        uint64_t ts_ms;
        double azimuth_rad;
        double gyro_rad;
    };

    double agreementWeight(const uint64_t now_ms) {
        azimuth_rad = marks.empty() ? heading_rad
                                    : azimuth_rad + std::remainder(heading_rad - lastHeading_rad,
                                                                   2.0 * std::numbers::pi);
        lastHeading_rad = heading_rad;
        marks.push_back(Mark{now_ms, azimuth_rad, gyro_rad});
        const double window_ms = agreement.window_s * 1000.0;
        // The oldest mark kept is the last one at or before the window's start.
        while (marks.size() >= 2 && static_cast<double>(now_ms - marks[1].ts_ms) >= window_ms)
            marks.pop_front();
        const Mark& from = marks.front();
        const double d = (azimuth_rad - from.azimuth_rad) - (gyro_rad - from.gyro_rad);
        const double z = d * 180.0 / std::numbers::pi / agreement.sigma_deg;
        return std::exp(-0.5 * z * z);
    }

    HeadingAgreement agreement;
    double heading_rad = 0;
    double weight = 1.0;
    double gyro_rad = 0;
    double azimuth_rad = 0;
    double lastHeading_rad = 0;
    std::deque<Mark> marks;
};
