#pragma once

// The heading model: the compass azimuth of the latest orientation record
// scores how well a particle's heading agrees with it. Without it nothing
// observes the heading: headings drift apart until the cloud is a ring or
// several clusters that walk in different directions.
//
// The particle's heading is the one the walker was asked to follow in the
// last transition (GridWalkSimpleControl sets it after every walk), which is
// the direction the particle walks and the one the next heading change turns.
//
// Azimuths are compass degrees, clockwise from north; plan headings are
// radians counter-clockwise from the drawing's +x axis. The building's
// azimuth is the compass direction of that axis, so a phone pointing along
// +x reads the building's azimuth and one pointing along +y reads 90 degrees
// less.
//
// The likelihood is a wrapped normal density of the angle between the two
// directions: the normal density summed over every whole turn that matters,
// so that a wide sigma does not give the directions beyond a half turn
// too little weight.

#include "app/observation/OrientationObservation.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"

#include <cmath>
#include <numbers>

class HeadingEvaluation {
public:
    HeadingEvaluation() : HeadingEvaluation(20.0, 113.0) {}

    // sigma_deg must be finite and positive, the building's azimuth finite.
    HeadingEvaluation(const double sigma_deg, const double buildingAzimuth_deg)
        : sigma_deg(sigma_deg), buildingAzimuth_deg(buildingAzimuth_deg) {
        Assert::isTrue(std::isfinite(sigma_deg) && sigma_deg > 0,
                       "the heading likelihood's sigma must be finite and > 0 degrees");
        Assert::isTrue(std::isfinite(buildingAzimuth_deg), "the building's azimuth must be finite");
        sigma_rad = sigma_deg * std::numbers::pi / 180.0;
        norm = 1.0 / (sigma_rad * std::sqrt(2.0 * std::numbers::pi));
        // Beyond this many turns the normal density is below e^-50 of its peak.
        wraps = 1 + static_cast<int>(std::ceil(10.0 * sigma_rad / (2.0 * std::numbers::pi)));
    }

    double getSigma_deg() const { return sigma_deg; }
    double getBuildingAzimuth_deg() const { return buildingAzimuth_deg; }

    // The plan heading an azimuth points to, in [0, 2π).
    static double planHeading_rad(const double azimuth_deg, const double buildingAzimuth_deg) {
        const double deg = std::fmod(buildingAzimuth_deg - azimuth_deg, 360.0);
        const double rad = (deg < 0 ? deg + 360.0 : deg) * std::numbers::pi / 180.0;
        return rad < 2.0 * std::numbers::pi ? rad : 0.0;
    }

    double planHeading_rad(const OrientationObservation& obs) const {
        return planHeading_rad(obs.values[0], buildingAzimuth_deg);
    }

    // 1 before the first orientation record: there is nothing to compare with.
    double getProbability(const MyState& state, const OrientationObservation& obs) const {
        if (!obs.present) return 1.0;
        return getProbability(state, planHeading_rad(obs));
    }

    // Against a plan heading computed once for every particle of an update.
    double getProbability(const MyState& state, const double observed_rad) const {
        return density(static_cast<double>(state.walkState.heading.rad) - observed_rad);
    }

    // The wrapped normal density (per radian) of an angle between two directions.
    double density(const double diff_rad) const {
        const double d = std::remainder(diff_rad, 2.0 * std::numbers::pi);
        double sum = 0;
        for (int k = -wraps; k <= wraps; ++k) {
            const double z = (d + 2.0 * std::numbers::pi * k) / sigma_rad;
            sum += std::exp(-0.5 * z * z);
        }
        return sum * norm;
    }

private:
    double sigma_deg;
    double buildingAzimuth_deg;
    double sigma_rad = 0;
    double norm = 0;
    int wraps = 1;
};
