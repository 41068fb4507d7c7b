#pragma once

// A random quantity that varies smoothly over the building and is the same
// every time the walker comes back to a place: the log-normal shadowing of
// one sender (dB), the local disturbance of the magnetic field (degrees).
// Made of random plane waves with structures of about 2 to 8 m, whose sum has
// the requested spread everywhere; each storey gets its own phases, so the
// pattern on one storey says nothing about the next.

#include "positioning/geo/Point3.h"
#include "tools/sim/SimRandom.h"

#include <array>

namespace sim {

class SmoothRandomField {
public:
    SmoothRandomField() = default;

    SmoothRandomField(double sigma, SimRandom& rng);

    // The value at p on the continuous storey level `level`.
    double at(const Point3& p, double level) const;

private:
    struct Wave {
        double kx = 0, ky = 0, phase = 0, phasePerLevel = 0;
    };
    double sigma = 0;
    std::array<Wave, 10> waves{};
};

} // namespace sim
