#pragma once

// The absolute pressure against the site's pressure reference. A particle's
// height implies the pressure the reference has there (linear between the
// storeys with a reference, beyond them falling by hPaPerM per metre up);
// the observed absolute pressure less that and less the run's offset is
// scored with a Gaussian.
//
// The offset is what the weather and the phone add to the reference: some
// hPa between days, some tenths of one between phones. It is one value per
// run, followed as a random walk with a Kalman filter: it starts at 0 with
// the prior spread, its variance grows by drift² per minute, and after every
// update the cloud's weighted mean residual (observed less the reference at
// each particle) measures it, with the scatter of the residuals over the
// cloud and the model's own sigma as the measurement's variance. Each score
// uses the offset's current spread on top of the sigma, so that with a wide
// prior (another day's weather) the reference decides little until the
// cloud has told the offset, and then guards the storey the cloud agreed on
// against a slow drift of the weather; with the reference's own weather (a
// narrow prior) it tells the storey from the first update.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "app/particles/SensorModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AbsoluteBarometerModel : public SensorModel {
public:
    struct Settings {
        double sigma_hPa = 0.2;
        double offsetSigma_hPa = 0.5;
        double drift_hPaPerMin = 0.05;
        double hPaPerM = 0.105;
    };

    // The reference's pressure at a height, hPa.
    struct Level {
        double height_cm = 0, hPa = 0;
    };

    // `levels` not empty, their heights rising.
    AbsoluteBarometerModel(std::vector<Level> levels, const Settings& settings);

    const char* name() const override { return "absolute barometer"; }
    bool byPosition() const override { return true; }
    bool prepare(const MyObservation& obs) override;
    double score(const MyState& state, const MyObservation& obs) const override;
    std::string describe(const MyObservation& obs) const override;
    Record scoredRecord() const override { return Record::Barometer; }

    // The reference's pressure at `z_cm`.
    double referenceAt(double z_cm) const;

    // The offset's measurement by the weighted cloud of the prepared update;
    // a cloud without weight leaves the offset as it is.
    void follow(const std::vector<Orvel::Particle<MyState>>& particles);

    double offset_hPa() const { return offset; }
    double offsetSpread_hPa() const;

    // Passes every evaluation through and then lets the model follow the
    // offset from the weighted cloud, in the updates the model scored.
    class Following : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
    public:
        using Evaluation = Orvel::ParticleFilterEvaluation<MyState, MyObservation>;

        // `model` outlives this (the inner evaluation owns it).
        Following(std::unique_ptr<Evaluation> inner, AbsoluteBarometerModel& model)
            : inner(std::move(inner)), model(model) {}

        double evaluation(std::vector<Orvel::Particle<MyState>>& particles,
                          const MyObservation& obs) override;

        const Evaluation& getInner() const { return *inner; }

    private:
        std::unique_ptr<Evaluation> inner;
        AbsoluteBarometerModel& model;
    };

private:
    std::vector<Level> levels;
    Settings settings;
    bool started = false, prepared = false;
    uint64_t last_ms = 0;
    double observed = 0;
    double offset = 0, variance = 0;
    // of the prepared update: sigma and the offset's spread together
    double spread = 0;
};
