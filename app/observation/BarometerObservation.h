#pragma once

// A smoothed pressure change in hPa relative to the reference taken at the
// start of the walk, and the smoothed absolute pressure it is the change of.

#include <limits>

struct BarometerObservation {
    double hpa;

    // NaN: not known
    double absolute_hPa = std::numeric_limits<double>::quiet_NaN();

    explicit BarometerObservation(const double hpa) : hpa(hpa) {}
    BarometerObservation(const double hpa, const double absolute_hPa)
        : hpa(hpa), absolute_hPa(absolute_hPa) {}
};
