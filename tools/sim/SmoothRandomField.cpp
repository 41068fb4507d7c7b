/*
 * Sums ten random plane waves: the constructor draws their directions, lengths and phases once,
 * and at() only evaluates them, so a place keeps its value.
 */
#include "tools/sim/SmoothRandomField.h"

#include <cmath>
#include <numbers>

namespace sim {

SmoothRandomField::SmoothRandomField(const double sigma, SimRandom& rng) : sigma(sigma) {
    for (Wave& w : waves) {
        const double dir = rng.uniform(0.0, 2.0 * std::numbers::pi);
        const double k = 2.0 * std::numbers::pi / rng.uniform(200.0, 800.0);
        w.kx = k * std::cos(dir);
        w.ky = k * std::sin(dir);
        w.phase = rng.uniform(0.0, 2.0 * std::numbers::pi);
        w.phasePerLevel = rng.uniform(0.0, 2.0 * std::numbers::pi);
    }
}

double SmoothRandomField::at(const Point3& p, const double level) const {
    if (sigma == 0.0) return 0.0;
    double sum = 0;
    for (const Wave& w : waves) sum += std::cos(w.kx * p.x + w.ky * p.y + w.phase + w.phasePerLevel * level);
    // A cosine with random phase has variance 1/2, so ten add up to 5; the factor sqrt(2/10)
    // brings the spread back to sigma.
    return sigma * std::sqrt(2.0 / waves.size()) * sum;
}

} // namespace sim
