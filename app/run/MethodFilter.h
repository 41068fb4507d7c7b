#pragma once

// The evaluation a method describes: the filter it builds and what it
// changes once a recording is selected. Every key of a method takes effect.
//
// The default Method builds exactly the defined evaluation's filter, with the
// same components constructed in the same order.

#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingStratified.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSystematic.h"
#include "Orvel/math/random/Seeds.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/building/MyGridNode.h"
#include "app/eval/Replay.h"
#include "app/filter/MyEstimationDensestCluster.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyInitializer.h"
#include "app/filter/MyLikelihoodAverages.h"
#include "app/filter/MyRecovery.h"
#include "app/filter/MyTransition.h"
#include "app/filter/MyWeightCarry.h"
#include "app/method/Method.h"
#include "app/method/MethodKeys.h"
#include "app/motion/HeadingEvaluation.h"
#include "app/particles/MyState.h"
#include "app/radio/MethodModels.h"
#include "app/radio/OrientationSensorReader.h"
#include "app/radio/WallCounter.h"
#include "app/radio/fingerprints/FingerprintModel.h"
#include "app/run/EvalBase.h"
#include "app/site/Site.h"
#include "app/smoothing/RecordingEstimation.h"
#include "app/smoothing/Smoother.h"
#include "positioning/Exception.h"
#include "positioning/geo/Angle.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MethodFilter {
public:
    // The filter of the defined evaluation with the method's particle count,
    // sensor models and resampling threshold; the particles are placed on
    // `grid` before it returns. Without transition: that comes with the
    // recording. The evaluation and the resampling copy run on `parallel`
    // (null: one thread), which must outlive the filter.
    static std::unique_ptr<MyParticleFilter> makeFilter(Grid<MyGridNode>& grid, const Method& m,
                                                        const Orvel::Parallel* parallel = nullptr) {
        auto initializer = std::make_unique<MyInitializer>(grid);
        initializer->setSeed(m.filter.seed);
        auto pf = std::make_unique<MyParticleFilter>(m.filter.particles, std::move(initializer));

        auto eval = std::make_unique<MyEvaluation>(definedModels(m, Site::current()));
        eval->setParallel(parallel);
        pf->setEvaluation(std::move(eval));

        // The defined 1.0 resamples whenever the effective sample size is below the particle count.
        pf->setNEffThreshold(m.resampling.threshold);

        auto resampling = std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>();
        resampling->setParallel(parallel);
        pf->setResampling(std::move(resampling));
        pf->setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>());
        return pf;
    }

    // What the method changes in `eval` once its recording is selected and its
    // transition set: the sensor models' settings and the replay's, and the
    // variants beside the defined components.
    static void applyVariants(const Method& m, EvalBase& eval) {
        eval.replaySettings.stepLength_m = m.motion.step_length_m;
        eval.replaySettings.clearControl = m.motion.control == Method::Control::SinceUpdate;
        // The defined evaluation keeps the very components it was built with.
        if (m.isDefined()) return;

        MyParticleFilter& pf = *eval.pf;
        const uint64_t seed = m.filter.seed;

        GridWalkScatter scatter;
        scatter.distance_factor = static_cast<float>(m.motion.distance_factor);
        scatter.distance_sigma = static_cast<float>(m.motion.distance_sigma);
        scatter.heading_change_sigma = static_cast<float>(m.motion.heading_change_sigma);
        scatter.heading_change_noise_rad =
            static_cast<float>(Angle::degToRad(m.motion.heading_change_noise_deg));
        scatter.stair_step_ratio = static_cast<float>(m.motion.stair_step_ratio);
        scatter.seed = seed;
        auto walker = std::make_unique<GridWalkSimpleControl<MyGridNode>>(scatter);
        auto transition = std::make_unique<MyTransition>(eval.grid, *walker);
        transition->hPaPerM = static_cast<float>(m.barometer.hpa_per_m);
        if (m.filter.random == Method::Filter::Random::PerParticle)
            transition->useParticleStreams(*walker, seed, *eval.parallel);
        // The old transition goes before the walker it refers to.
        pf.setTransition(std::move(transition));
        eval.walker = std::move(walker);

        if (m.heading.initial == Method::InitialHeading::Azimuth) {
            const std::optional<float> az = OrientationSensorReader::firstAzimuth(*eval.sr);
            if (!az) {
                throw Exception("heading.initial = \"azimuth\" needs an orientation record (sensor type " +
                                std::to_string(OrientationSensorReader::SENSOR_TYPE) +
                                ") in the sensor log '" + eval.sr->file +
                                "', which has none; use heading.initial = \"uniform\"");
            }
            auto initializer = std::make_unique<MyInitializer>(eval.grid);
            initializer->setSeed(seed);
            initializer->setHeadingsAround(
                HeadingEvaluation::planHeading_rad(*az, m.heading.building_azimuth_deg),
                Angle::degToRad(m.heading.initial_sigma_deg));
            pf.setInitializier(std::move(initializer));
            pf.init();
        }

        const Site& site = Site::current();
        MyEvaluation::Models models = definedModels(m, site);
        if (WiFiModel* wifi = MyEvaluation::find<WiFiModel>(models)) {
            if (m.wifi.model == Method::WifiModel::Walls) {
                eval.walls = std::make_unique<WallCounter>(WallCounter::forBuilding(
                    eval.floors, wifi->evaluation.settings, eval.grid.getNumNodes()));
            }
            wifi->evaluation.model = wifiModelOf(m.wifi, eval.walls.get());
        }
        if (BeaconModel* beacons = MyEvaluation::find<BeaconModel>(models))
            beacons->evaluation.model = beaconModelOf(m.beacons);
        if (m.heading.likelihood_sigma_deg > 0) {
            models.push_back(std::make_unique<HeadingModel>(m.heading.likelihood_sigma_deg,
                                                            m.heading.building_azimuth_deg));
        }
        if (m.fingerprints.enabled) {
            if (site.fingerprints.empty()) {
                throw Exception("fingerprints.enabled = true needs the site's fingerprints, but the site '" +
                                site.name + "' (" + site.file + ") " +
                                (site.fingerprintsFile.empty()
                                     ? std::string("names no fingerprint file (key fingerprints)")
                                     : "has none in '" + site.fingerprintsFile + "'") +
                                "; learn them with orvel-calibrate --fingerprints FILE");
            }
            models.push_back(
                std::make_unique<FingerprintModel>(site.fingerprints, fingerprintModelOf(m.fingerprints)));
        }
        auto evaluation = std::make_unique<MyEvaluation>(std::move(models));
        evaluation->setParallel(eval.parallel.get());
        std::unique_ptr<MyWeightCarry::Evaluation> chain = std::move(evaluation);
        if (m.resampling.threshold < 1.0) chain = std::make_unique<MyWeightCarry>(std::move(chain));
        const MyLikelihoodAverages* averages = nullptr;
        if (m.recovery.mode == Method::RecoveryMode::Adaptive) {
            auto a = std::make_unique<MyLikelihoodAverages>(std::move(chain), m.recovery.fast_rate,
                                                            m.recovery.slow_rate);
            averages = a.get();
            chain = std::move(a);
        }
        pf.setEvaluation(std::move(chain));

        std::unique_ptr<Orvel::ParticleFilterResampling<MyState>> resampling;
        switch (m.resampling.scheme) {
        case Method::Resampling::Multinomial: {
            auto multinomial = std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>();
            multinomial->setParallel(eval.parallel.get());
            resampling = std::move(multinomial);
            break;
        }
        case Method::Resampling::Systematic:
            resampling = std::make_unique<Orvel::ParticleFilterResamplingSystematic<MyState>>(
                Orvel::Seeds::mix(seed, RESAMPLING_SEED, 21));
            break;
        case Method::Resampling::Stratified:
            resampling = std::make_unique<Orvel::ParticleFilterResamplingStratified<MyState>>(
                Orvel::Seeds::mix(seed, RESAMPLING_SEED, 21));
            break;
        }
        const uint64_t recoverySeed = Orvel::Seeds::mix(seed, RECOVERY_SEED, 22);
        std::unique_ptr<MyRecovery> recovery;
        if (m.recovery.mode == Method::RecoveryMode::Share) {
            recovery = std::make_unique<MyRecovery>(std::move(resampling), eval.grid, m.recovery.share,
                                                    recoverySeed);
        } else if (averages != nullptr) {
            recovery = std::make_unique<MyRecovery>(std::move(resampling), eval.grid, m.recovery.share,
                                                    *averages, recoverySeed);
        }
        if (recovery) {
            recovery->hPaPerM = static_cast<float>(m.barometer.hpa_per_m);
            resampling = std::move(recovery);
        }
        pf.setResampling(std::move(resampling));

        std::unique_ptr<Orvel::ParticleFilterEstimation<MyState>> estimation;
        if (m.estimator.kind == Method::Estimator::DensestCluster) {
            estimation = std::make_unique<MyEstimationDensestCluster>(m.estimator.cluster_radius_m,
                                                                      eval.floors.heights_cm());
        } else {
            estimation = std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>();
        }
        if (m.smoothing.kind != Method::Smoothing::Off) {
            eval.smoother = std::make_unique<Smoother>(m.smoothing);
            estimation = std::make_unique<RecordingEstimation>(std::move(estimation), *eval.smoother);
        }
        pf.setEstimation(std::move(estimation));
    }

    // The defined models of `site` that the method switches on, with its barometer sigma.
    static MyEvaluation::Models definedModels(const Method& m, const Site& site) {
        return MyEvaluation::definedModels(site, static_cast<float>(m.barometer.sigma_hpa), m.wifi.enabled,
                                           m.barometer.enabled, m.beacons.enabled);
    }

private:
    // The fixed seeds of the engines a method adds, for filter.seed = 0.
    static constexpr uint64_t RESAMPLING_SEED = 4242;
    static constexpr uint64_t RECOVERY_SEED = 2424;
};
