#pragma once

// A smoothed pressure change in hPa relative to the reference taken at the
// start of the walk, not an absolute pressure.

struct BarometerObservation {
    double hpa;

    explicit BarometerObservation(const double hpa) : hpa(hpa) {}
};
