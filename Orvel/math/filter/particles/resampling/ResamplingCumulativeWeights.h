#pragma once

// What the systematic and stratified schemes share: the set to copy from and
// its running weight sums on the scale of the resampling points, where the
// whole set spans [0, N) and point k lies in [k, k + 1).
//
// The sums are held in fixed point, `one()` units to a copy, rather than as
// doubles. In doubles the rounding of the running sums moves every boundary a
// little, and wherever a point lies within that error of a boundary (equal
// weights with an offset near 0 do for every particle) a particle would get
// one copy more and its neighbour one fewer. A unit is 2^-(48 - b) of a copy
// for a count of b bits, at most 2^-40: coarse enough that the boundaries of
// equal weights round to whole copies exactly (the rounding error of the
// doubles stays below 2^-50 of the total), fine enough that a particle whose
// share rounds to no unit, less than 2^-32 of a copy for 100000 particles, is
// never missed in practice. The last boundary is exactly N copies, and a
// particle of weight 0 spans no unit.
//
// The running sums are compensated (Neumaier's summation), so that their
// error does not grow with the number of particles.

#include "Orvel/Exception.h"
#include "Orvel/math/filter/particles/Particle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace Orvel {

template <typename State>
class ResamplingCumulativeWeights {
public:
    // Moves the set of `particles` in here; `particles` keeps its size and
    // is to be overwritten. Every weight must be finite and not negative and
    // their sum positive and finite; otherwise this throws an Exception whose
    // text names `signature`, and leaves `particles` untouched.
    void take(std::vector<Particle<State>>& particles, const char* signature) {
        const std::size_t n = particles.size();
        double sum = 0;
        double compensation = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = particles[i].weight;
            if (!(w >= 0) || std::isinf(w)) {
                std::ostringstream text;
                text << "particle " << i << " has the weight " << w
                     << "; weights must be finite and not negative";
                fail(signature, text.str());
            }
            add(sum, compensation, w);
        }
        const double total = sum + compensation;
        // An overflowing sum leaves an infinite or NaN total.
        if (!std::isfinite(total)) fail(signature, "the particle weights sum to more than a double holds");
        if (n > 0 && !(total > 0)) fail(signature, "the particle weights sum to 0");

        // Below 2^48 units in all, at most 2^40 to a copy.
        fractionBits = std::min(40u, 48u - static_cast<unsigned>(std::bit_width(n)));
        const uint64_t end = static_cast<uint64_t>(n) << fractionBits;
        const double endUnits = static_cast<double>(end);
        // A total below about 1e-290 would make the factor infinite.
        const double unitsPerWeight = endUnits / total;
        const bool divide = !std::isfinite(unitsPerWeight);

        ends.resize(n);
        sum = 0;
        compensation = 0;
        uint64_t previous = 0;
        for (std::size_t i = 0; i < n; ++i) {
            add(sum, compensation, particles[i].weight);
            const double running = sum + compensation;
            // The same sums as above: the last ones are the total exactly.
            const double scaled =
                std::min(endUnits, divide ? running / total * endUnits : running * unitsPerWeight);
            const uint64_t units =
                running == total ? end : std::max(previous, static_cast<uint64_t>(scaled + 0.5));
            ends[i] = units;
            previous = units;
        }

        equalWeight = 1.0 / static_cast<double>(n);
        source.resize(n);
        source.swap(particles);
    }

    std::size_t size() const { return source.size(); }

    // Fixed-point units per copy: 2^getFractionBits().
    uint64_t one() const { return uint64_t{1} << fractionBits; }
    unsigned getFractionBits() const { return fractionBits; }

    // End of particle i's span in units; particle i spans [end(i - 1), end(i)),
    // the first from 0, and the last ends at size() × one().
    uint64_t end(const std::size_t i) const { return ends[i]; }

    const Particle<State>& operator[](const std::size_t i) const { return source[i]; }

    // Particle `from` of the set taken, with the weight 1/size(), as particles[to].
    void copy(std::vector<Particle<State>>& particles, const std::size_t to, const std::size_t from) const {
        particles[to] = source[from];
        particles[to].weight = equalWeight;
    }

private:
    // Kept between calls so that their storage is reused.
    std::vector<Particle<State>> source;
    std::vector<uint64_t> ends;
    unsigned fractionBits = 40;
    double equalWeight = 0;

    static void add(double& sum, double& compensation, const double w) {
        const double t = sum + w;
        compensation += sum >= w ? (sum - t) + w : (w - t) + sum;
        sum = t;
    }

    [[noreturn]] static void fail(const char* signature, const std::string& text) {
        throw Exception(std::string("in:\t") + signature + "\nerror:\t" + text);
    }
};

} // namespace Orvel
