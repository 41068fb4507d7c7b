#pragma once

// Zero-phase smoothing of irregularly sampled signals, for off-line
// detection: a Gaussian-weighted mean and a box mean over a time window
// centred on each sample. Both keep every sample's time, so that a peak or a
// turn found in the smoothed signal is not delayed.

#include <vector>

namespace TimeSmoothing {

// Gaussian-weighted mean of `v` (sampled at the rising times `t_ms`) at
// every sample, weights cut at three sigma.
std::vector<double> gaussian(const std::vector<double>& t_ms, const std::vector<double>& v, double sigma_ms);

// Running sums of a sampled signal, for box means over any time window.
class BoxMean {
public:
    BoxMean(const std::vector<double>& t_ms, const std::vector<double>& v);

    // Mean of the samples within [at_ms - half_ms, at_ms + half_ms]; the
    // nearest sample when the window holds none. The signal must not be empty.
    double at(double at_ms, double half_ms) const;

private:
    std::vector<double> t;
    std::vector<double> sums;
};

} // namespace TimeSmoothing
