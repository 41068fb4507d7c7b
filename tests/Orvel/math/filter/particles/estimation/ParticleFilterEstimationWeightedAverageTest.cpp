/*
 * Pins down the weighted mean of a particle set and the weight sums for which no mean exists. The
 * state type supplies the operators the mean is built from: * scales a state by its weight, +=
 * adds it to the running state and /= divides by the weight sum. Failures are compared by their
 * whole exception text, so the wording and the reported signature are part of what the tests hold
 * fixed.
 */
#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

// Shaped like the application's state: a single-precision position and a
// double value are averaged, the rest (tag) is carried by * and left alone by +=.
struct EstimateState {
    float x_cm = 0;
    double hPa = 0;
    int tag = 0;

    EstimateState() = default;
    EstimateState(const float x_cm, const double hPa, const int tag) : x_cm(x_cm), hPa(hPa), tag(tag) {}

    EstimateState& operator+=(const EstimateState& o) {
        x_cm += o.x_cm;
        hPa += o.hPa;
        return *this;
    }
    EstimateState& operator/=(const double d) {
        // The divisor is narrowed first, so the position is averaged in single precision while the
        // pressure keeps double.
        x_cm /= static_cast<float>(d);
        hPa /= d;
        return *this;
    }
    EstimateState operator*(const double d) const {
        return EstimateState(x_cm * static_cast<float>(d), hPa * d, tag);
    }
};

namespace {

using Estimation = Orvel::ParticleFilterEstimationWeightedAverage<EstimateState>;
using Particles = std::vector<Orvel::Particle<EstimateState>>;

Particles twoParticles(const double w0, const double w1) {
    return {{EstimateState(0, 1.0, 7), w0}, {EstimateState(100, 3.0, 7), w1}};
}

TEST(ParticleFilterEstimationWeightedAverage, IsTheWeightedMeanOfPositionAndPressure) {
    Estimation estimation;
    // Normalised or not, the mean is the same.
    for (const double scale : {1.0, 4.0, 0.001}) {
        SCOPED_TRACE(scale);
        // At scale 4 the weights are 1 and 3: position (0·1 + 100·3) / 4 = 75, pressure (1·1 +
        // 3·3) / 4 = 2.5.
        Particles particles = twoParticles(0.25 * scale, 0.75 * scale);
        const EstimateState est = estimation.estimate(particles);
        EXPECT_FLOAT_EQ(est.x_cm, 75.0f);
        EXPECT_DOUBLE_EQ(est.hPa, 2.5);
        // Only what += and /= average is taken over; the rest is a default state's.
        EXPECT_EQ(est.tag, 0);
    }
}

TEST(ParticleFilterEstimationWeightedAverage, OneParticleWithAllWeightIsTheEstimate) {
    Estimation estimation;
    Particles particles = {{EstimateState(10, 0, 0), 0}, {EstimateState(-42.5f, 0.125, 0), 1}, {{}, 0}};
    // Exact comparison works because the weight sum is 1 and both values have an exact binary
    // form.
    EXPECT_EQ(estimation.estimate(particles).x_cm, -42.5f);
    EXPECT_EQ(estimation.estimate(particles).hPa, 0.125);
}

struct FailureCase {
    const char* name;
    Particles particles;
    const char* text;
};

TEST(ParticleFilterEstimationWeightedAverage, FailsOnANaNOrZeroWeightSum) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal to 0, so it needs a check of its own. The infinities show that the sum
    // is what counts: neither weight is NaN, but inf + -inf is.
    const std::vector<FailureCase> cases = {
        {"all zero", twoParticles(0, 0), "the sum of particle weights is null!"},
        {"empty set", {}, "the sum of particle weights is null!"},
        {"one NaN", twoParticles(0.5, nan), "the sum of particle weights is NaN!"},
        {"all NaN", twoParticles(nan, nan), "the sum of particle weights is NaN!"},
        {"cancelling infinities",
         twoParticles(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()),
         "the sum of particle weights is NaN!"},
    };
    // Written the way GCC spells a template member's signature; renaming the state type or
    // changing the parameter of estimate changes this text.
    const std::string signature = "State Orvel::ParticleFilterEstimationWeightedAverage<State>::estimate("
                                  "std::vector<Orvel::Particle<State> >&) [with State = EstimateState]";
    Estimation estimation;
    // Copied by value because the cases are const and estimate takes a non-const reference.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        try {
            estimation.estimate(c.particles);
            ADD_FAILURE() << "no exception";
        } catch (const Orvel::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "in:\t" + signature + "\nerror:\t" + c.text);
        }
    }
}

} // namespace
