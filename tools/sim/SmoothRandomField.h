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
#include <cmath>
#include <numbers>

namespace sim {

class SmoothRandomField {
public:
    SmoothRandomField() = default;

    SmoothRandomField(const double sigma, SimRandom& rng) : sigma(sigma) {
        for (Wave& w : waves) {
            const double dir = rng.uniform(0.0, 2.0 * std::numbers::pi);
            const double k = 2.0 * std::numbers::pi / rng.uniform(200.0, 800.0);
            w.kx = k * std::cos(dir);
            w.ky = k * std::sin(dir);
            w.phase = rng.uniform(0.0, 2.0 * std::numbers::pi);
            w.phasePerLevel = rng.uniform(0.0, 2.0 * std::numbers::pi);
        }
    }

    // The value at p on the continuous storey level `level`.
    double at(const Point3& p, const double level) const {
        if (sigma == 0.0) return 0.0;
        double sum = 0;
        for (const Wave& w : waves)
            sum += std::cos(w.kx * p.x + w.ky * p.y + w.phase + w.phasePerLevel * level);
        return sigma * std::sqrt(2.0 / waves.size()) * sum;
    }

private:
    struct Wave {
        double kx = 0, ky = 0, phase = 0, phasePerLevel = 0;
    };
    double sigma = 0;
    std::array<Wave, 10> waves{};
};

} // namespace sim
