/*
 * Scores particles by absolute pressure while estimating the run's offset from the same cloud. In
 * each update prepare must come first: it widens the offset's variance and fixes the observed
 * pressure and spread that score reads. Once the particles are weighted, Following calls follow,
 * which corrects the offset and shrinks the variance for the next update.
 */
#include "app/baro/AbsoluteBarometerModel.h"

#include "Orvel/math/distribution/NormalDistribution.h"
#include "positioning/Assertions.h"

#include <cmath>
#include <sstream>

AbsoluteBarometerModel::AbsoluteBarometerModel(std::vector<Level> levels, const Settings& settings)
    : levels(std::move(levels)), settings(settings) {
    Assert::isFalse(this->levels.empty(), "the absolute barometer needs a reference level");
    // Strictly rising heights keep the divisor in referenceAt's interpolation above zero.
    for (size_t k = 1; k < this->levels.size(); ++k)
        Assert::isTrue(this->levels[k].height_cm > this->levels[k - 1].height_cm,
                       "the reference levels' heights must rise");
}

bool AbsoluteBarometerModel::prepare(const MyObservation& obs) {
    prepared = obs.barometer != nullptr && std::isfinite(obs.barometer->absolute_hPa);
    if (!prepared) return false;
    observed = obs.barometer->absolute_hPa;
    if (!started) {
        started = true;
        variance = settings.offsetSigma_hPa * settings.offsetSigma_hPa;
    } else if (obs.latestSensorDataTS > last_ms) {
        // The timestamps are unsigned, so the subtraction is made only when time has advanced.
        // With a drift of 0.05, 30000 ms add 0.0025 * 0.5 = 0.00125 hPa². Updates without a
        // pressure leave last_ms alone, so the next usable one covers the whole gap.
        const double minutes = static_cast<double>(obs.latestSensorDataTS - last_ms) / 60000.0;
        variance += settings.drift_hPaPerMin * settings.drift_hPaPerMin * minutes;
    }
    last_ms = obs.latestSensorDataTS;
    spread = std::sqrt(settings.sigma_hPa * settings.sigma_hPa + variance);
    return true;
}

double AbsoluteBarometerModel::referenceAt(const double z_cm) const {
    const double perCm = settings.hPaPerM / 100.0;
    if (z_cm <= levels.front().height_cm)
        return levels.front().hPa - perCm * (z_cm - levels.front().height_cm);
    if (z_cm >= levels.back().height_cm) return levels.back().hPa - perCm * (z_cm - levels.back().height_cm);
    // Here z_cm lies strictly between the outer heights, so the search stops at the last level at
    // the latest.
    size_t k = 1;
    while (levels[k].height_cm < z_cm) ++k;
    const Level& lo = levels[k - 1];
    const Level& hi = levels[k];
    const double f = (z_cm - lo.height_cm) / (hi.height_cm - lo.height_cm);
    return lo.hPa + f * (hi.hPa - lo.hPa);
}

double AbsoluteBarometerModel::score(const MyState& state, const MyObservation&) const {
    return Orvel::NormalDistribution::getProbability(referenceAt(state.pCur.z) + offset, spread, observed);
}

void AbsoluteBarometerModel::follow(const std::vector<Orvel::Particle<MyState>>& particles) {
    if (!prepared) return;
    double sw = 0, swr = 0, swrr = 0;
    for (const Orvel::Particle<MyState>& p : particles) {
        const double r = observed - referenceAt(p.state.pCur.z);
        sw += p.weight;
        swr += p.weight * r;
        swrr += p.weight * r * r;
    }
    // The negated test also catches a NaN sum.
    if (!(sw > 0) || !std::isfinite(sw)) return;
    const double mean = swr / sw;
    // Rounding can push this difference slightly below zero, hence the clamp.
    const double scatter = std::max(0.0, swrr / sw - mean * mean);
    const double noise = settings.sigma_hPa * settings.sigma_hPa + scatter;
    // A widely scattered cloud raises the noise and so moves the offset less. With variance 0.25,
    // sigma 0.2 and no scatter the gain is 0.25 / 0.29, about 0.86: a mean of 0.4 moves the offset
    // from 0 to 0.34, and the variance falls to 0.034.
    const double gain = variance / (variance + noise);
    offset += gain * (mean - offset);
    variance *= 1.0 - gain;
}

double AbsoluteBarometerModel::offsetSpread_hPa() const {
    return std::sqrt(variance);
}

std::string AbsoluteBarometerModel::describe(const MyObservation& obs) const {
    std::ostringstream out;
    out << " (observed pressure " << obs.barometer->absolute_hPa << " hPa, offset " << offset
        << " hPa, spread " << spread << " hPa)";
    return out.str();
}

double AbsoluteBarometerModel::Following::evaluation(std::vector<Orvel::Particle<MyState>>& particles,
                                                     const MyObservation& obs) {
    const double sum = inner->evaluation(particles, obs);
    // The inner evaluation has to run first, since follow reads the weights it leaves.
    if (sum > 0 && std::isfinite(sum)) model.follow(particles);
    return sum;
}
