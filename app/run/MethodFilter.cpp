/*
 * Builds a particle filter from a method's settings in two stages. makeFilter constructs a plain
 * filter without a transition. Once a recording is selected, applyVariants writes the replay
 * settings and, unless the method is the defined one without extra models, replaces the
 * transition, evaluation, resampling and estimation. Evaluation and resampling become chains of
 * wrappers that own what they wrap, and resampling wrappers read evaluation parts through raw
 * pointers. startAt belongs after applyVariants, which could otherwise replace the evaluation it
 * wraps or place the particles again.
 */
#include "app/run/MethodFilter.h"

#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingStratified.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSystematic.h"
#include "Orvel/math/random/Seeds.h"
#include "Orvel/os/Parallel.h"
#include "app/baro/AbsoluteBarometerModel.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/baro/BarometerSensorReader.h"
#include "app/filter/MyEstimationDensestCluster.h"
#include "app/filter/MyInitializer.h"
#include "app/filter/MyLikelihoodAverages.h"
#include "app/filter/MyPressureWatch.h"
#include "app/filter/MyRadioStart.h"
#include "app/filter/MyRecovery.h"
#include "app/filter/MyStoreyChange.h"
#include "app/filter/MyTimedStart.h"
#include "app/filter/MyTransition.h"
#include "app/filter/MyWeightCarry.h"
#include "app/method/MethodKeys.h"
#include "app/motion/HeadingEvaluation.h"
#include "app/motion/HeadingModel.h"
#include "app/motion/WeinbergStepLength.h"
#include "app/particles/MyState.h"
#include "app/radio/BeaconModel.h"
#include "app/radio/MethodModels.h"
#include "app/radio/OrientationSensorReader.h"
#include "app/radio/WallCounter.h"
#include "app/radio/WiFiModel.h"
#include "app/radio/fingerprints/FingerprintModel.h"
#include "app/radio/fingerprints/StoreyVoteModel.h"
#include "app/reader/SensorReader.h"
#include "app/run/EvalBase.h"
#include "app/smoothing/RecordingEstimation.h"
#include "app/smoothing/Smoother.h"
#include "positioning/Exception.h"
#include "positioning/geo/Angle.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <optional>
#include <string>
#include <utility>

namespace {

// Mixed into the run seed for the storey changes' engine.
constexpr uint64_t STOREY_CHANGE_SEED = 2525;

// Mixed into the run seed for the streams of the particles' carried motion.
constexpr uint64_t CARRIED_MOTION_SEED = 2626;

// Narrows the settings to float and brings the turn biases from degrees per minute to radians per
// second: 60 degrees per minute are about 1.047 rad, which divided by 60 gives about 0.0175 rad/s.
// The caller then asks the result whether it carries anything before using it.
MyCarriedMotion carriedMotionOf(const Method::Motion& m, const uint64_t seed) {
    const auto radPerS = [](const double degPerMin) {
        return Angle::degToRad(static_cast<float>(degPerMin)) / 60.0f;
    };
    MyCarriedMotion c;
    c.step_scale_sigma = static_cast<float>(m.step_scale_sigma);
    c.step_scale_walk = static_cast<float>(m.step_scale_walk);
    c.step_scale_min = static_cast<float>(m.step_scale_min);
    c.step_scale_max = static_cast<float>(m.step_scale_max);
    c.step_length_m = static_cast<float>(m.step_length_m);
    c.turn_bias_sigma_radPerS = radPerS(m.turn_bias_sigma_deg_per_min);
    c.turn_bias_walk_radPerS = radPerS(m.turn_bias_walk_deg_per_min);
    c.seed = Orvel::Seeds::mix(seed, CARRIED_MOTION_SEED, 24);
    return c;
}

// Takes the bare name of a switch, since " = true" is appended here. The start keys hold other
// kinds of values, so applyVariants passes them to missingFingerprints directly.
std::string fingerprintRefusal(const std::string& key, const Site& site) {
    return site.missingFingerprints(key + " = true");
}

// The initializer of the method's seed and initial headings.
std::unique_ptr<MyInitializer> initializerOf(const Method& m, Grid<MyGridNode>& grid, SensorReader& log) {
    auto initializer = std::make_unique<MyInitializer>(grid);
    initializer->setSeed(m.filter.seed);
    // With the azimuth setting, the first orientation record of the log gives the mean heading. A
    // log without one is refused instead of quietly falling back to uniform headings. Any other
    // setting leaves the initializer's own headings in place.
    if (m.heading.initial == Method::InitialHeading::Azimuth) {
        const std::optional<float> az = OrientationSensorReader::firstAzimuth(log);
        if (!az) {
            throw Exception("heading.initial = \"azimuth\" needs an orientation record (sensor type " +
                            std::to_string(OrientationSensorReader::SENSOR_TYPE) + ") in the sensor log '" +
                            log.file + "', which has none; use heading.initial = \"uniform\"");
        }
        // The azimuth is first turned into a heading on the plan with the building's azimuth. The
        // spread is set in degrees and handed over in radians, like the heading.
        initializer->setHeadingsAround(
            HeadingEvaluation::planHeading_rad(*az, m.heading.building_azimuth_deg),
            Angle::degToRad(m.heading.initial_sigma_deg));
    }
    return initializer;
}

// The reference's levels of the site's storeys that have one, lowest first.
std::unique_ptr<AbsoluteBarometerModel> absoluteBarometer(const Method::Barometer& b, const Site& site) {
    // The storeys form the outer loop, so the levels follow the order of site.storeys and not that
    // of the reference. Storeys without an entry drop out: storeys A, B, C with pressures for C
    // and A give the levels A, C. Entries that name no storey of the site are ignored.
    std::vector<AbsoluteBarometerModel::Level> levels;
    for (const SiteStorey& storey : site.storeys)
        for (const StoreyPressure& p : site.pressure)
            if (p.storey == storey.name) levels.push_back({static_cast<double>(storey.height_cm), p.hPa});
    // A single matching storey is enough to go on. The message tells a site that names no
    // reference from one whose reference matches none of its storeys.
    if (levels.empty()) {
        throw Exception("barometer.absolute = true needs the site's pressure reference, but the site '" +
                        site.name + "' (" + site.file + ") " +
                        (site.pressureFile.empty() ? std::string("names no pressure reference (key pressure)")
                                                   : "has no storey in '" + site.pressureFile + "'") +
                        "; learn it from walks with truth with orvel-calibrate DIR... --site " + site.file +
                        " --out SURVEY --pressure FILE and name FILE in the site's key pressure");
    }
    AbsoluteBarometerModel::Settings s;
    s.sigma_hPa = b.absolute_sigma_hpa;
    s.offsetSigma_hPa = b.offset_sigma_hpa;
    s.drift_hPaPerMin = b.drift_hpa_per_min;
    s.hPaPerM = b.hpa_per_m;
    return std::make_unique<AbsoluteBarometerModel>(std::move(levels), s);
}

} // namespace

std::unique_ptr<MyParticleFilter> MethodFilter::makeFilter(Grid<MyGridNode>& grid, const Method& m,
                                                           const Orvel::Parallel* parallel,
                                                           const Site& site) {
    // No init call follows in this function, so the particles are placed while the filter is
    // constructed. The grid must therefore hold its nodes, and the initializer its seed, before
    // that.
    auto initializer = std::make_unique<MyInitializer>(grid);
    initializer->setSeed(m.filter.seed);
    auto pf = std::make_unique<MyParticleFilter>(m.filter.particles, std::move(initializer));

    auto eval = std::make_unique<MyEvaluation>(definedModels(m, site));
    eval->setParallel(parallel);
    pf->setEvaluation(std::move(eval));

    // The defined 1.0 resamples whenever the effective sample size is below the particle count.
    pf->setNEffThreshold(m.resampling.threshold);

    // The defined method keeps this resampling and the estimation below, because applyVariants
    // returns early for it. In the other cases both are replaced, even when the method chooses the
    // same kinds again.
    auto resampling = std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>();
    resampling->setParallel(parallel);
    pf->setResampling(std::move(resampling));
    pf->setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>());
    return pf;
}

std::unique_ptr<MyParticleFilter> MethodFilter::makeFilter(Grid<MyGridNode>& grid, const Method& m,
                                                           const Orvel::Parallel* parallel) {
    return makeFilter(grid, m, parallel, Site::current());
}

// The checks are made along the way, not up front. An exception from one that follows
// setTransition leaves pf with its new transition but its previous evaluation, resampling and
// estimation.
MethodFilter::Shared MethodFilter::applyVariants(const Method& m, const Ground& ground, MyParticleFilter& pf,
                                                 SensorReader& log, ReplaySettings& replay,
                                                 const std::vector<ModelFactory>& extraModels) {
    Shared shared;
    // The replay settings are written ahead of the early return below, so they reach the defined
    // method too. weinbergK is touched only for the Weinberg step length; otherwise replay keeps
    // the value it came with.
    replay.stepLength_m = m.motion.step_length_m;
    if (m.motion.step_length == Method::StepLength::Weinberg) {
        if (!WeinbergStepLength::inLog(log))
            throw Exception("motion.step_length = \"weinberg\" needs accelerometer records (sensor type " +
                            std::to_string(WeinbergStepLength::SENSOR_TYPE) +
                            ", \"x;y;z;\" in m/s^2) in "
                            "the sensor log '" +
                            log.file +
                            "', which has none; import the walk with orvel-import, which keeps them, or use "
                            "motion.step_length = \"fixed\"");
        replay.weinbergK = m.motion.weinberg_k;
    }
    replay.clearControl = m.motion.control == Method::Control::SinceUpdate;
    // The defined evaluation keeps the very components it was built with.
    if (m.isDefined() && extraModels.empty()) return shared;

    const uint64_t seed = m.filter.seed;

    GridWalkScatter scatter;
    scatter.distance_factor = static_cast<float>(m.motion.distance_factor);
    scatter.distance_sigma = static_cast<float>(m.motion.distance_sigma);
    scatter.heading_change_sigma = static_cast<float>(m.motion.heading_change_sigma);
    scatter.heading_change_noise_rad = static_cast<float>(Angle::degToRad(m.motion.heading_change_noise_deg));
    scatter.stair_step_ratio = static_cast<float>(m.motion.stair_step_ratio);
    scatter.seed = seed;
    auto transition = std::make_unique<MyTransition>(
        ground.grid, std::make_unique<GridWalkSimpleControl<MyGridNode>>(scatter));
    transition->hPaPerM = static_cast<float>(m.barometer.hpa_per_m);
    // The walker was moved into the transition on construction, so it is reached through
    // ownWalker. This has to happen before the transition itself is moved into the filter.
    if (m.filter.random == Method::Filter::Random::PerParticle)
        transition->useParticleStreams(*transition->ownWalker(), seed, ground.parallel);
    const MyCarriedMotion carried = carriedMotionOf(m.motion, seed);
    // Without a step scale or turn bias to carry, the transition is left as it is and the seed
    // derived for the carried motion goes unused.
    if (carried.carriesStepScale() || carried.carriesTurnBias()) transition->carry(carried);
    pf.setTransition(std::move(transition));

    // makeFilter placed the particles without knowing the recording, so it could not use an
    // azimuth. The new initializer takes effect only through a second init; for other initial
    // headings the first placement stands.
    if (m.heading.initial == Method::InitialHeading::Azimuth) {
        pf.setInitializier(initializerOf(m, ground.grid, log));
        pf.init();
    }

    const Site& site = ground.site;
    MyEvaluation::Models models = definedModels(m, site);
    // A null result means that the models include no Wi-Fi model, and the Wi-Fi settings are then
    // skipped. The wall counter is built only for the walls model, and the model and the caller
    // share that one counter.
    if (WiFiModel* wifi = MyEvaluation::find<WiFiModel>(models)) {
        if (m.wifi.model == Method::WifiModel::Walls) {
            shared.walls = std::make_shared<WallCounter>(WallCounter::forBuilding(
                ground.floors, wifi->evaluation.settings, ground.grid.getNumNodes(), site.storeys));
        }
        wifi->evaluation.model = wifiModelOf(m.wifi, std::shared_ptr<const WallCounter>(shared.walls));
    }
    if (BeaconModel* beacons = MyEvaluation::find<BeaconModel>(models))
        beacons->evaluation.model = beaconModelOf(m.beacons);
    // The window only modifies the heading likelihood. With a sigma of 0 no HeadingModel is added
    // further down and the window would do nothing, so the combination is refused, as is a log
    // without orientation records to compare.
    if (m.heading.agreement_window_s > 0) {
        const std::string key =
            "heading.agreement_window_s = " + MethodKey::plain(m.heading.agreement_window_s);
        if (m.heading.likelihood_sigma_deg == 0)
            throw Exception(key +
                            " weights the heading likelihood and needs heading.likelihood_sigma_deg above 0");
        if (!OrientationSensorReader::firstAzimuth(log)) {
            throw Exception(key +
                            " compares the orientation's azimuth with the gyroscope and needs orientation "
                            "records (sensor type " +
                            std::to_string(OrientationSensorReader::SENSOR_TYPE) + ") in the sensor log '" +
                            log.file +
                            "', which has none; import a walk whose log carries the phone's orientation, or "
                            "use heading.agreement_window_s = 0");
        }
    }
    if (m.heading.likelihood_sigma_deg > 0) {
        models.push_back(std::make_unique<HeadingModel>(
            m.heading.likelihood_sigma_deg, m.heading.building_azimuth_deg,
            HeadingAgreement{m.heading.agreement_window_s, m.heading.agreement_sigma_deg}));
    }
    if (m.fingerprints.enabled) {
        if (site.fingerprints.empty()) throw Exception(fingerprintRefusal("fingerprints.enabled", site));
        models.push_back(
            std::make_unique<FingerprintModel>(site.fingerprints, fingerprintModelOf(m.fingerprints)));
    }
    // owned by the evaluation, which the filter keeps as long as the resampling
    const StoreyVoteModel* storeyVote = nullptr;
    if (m.storey.radio_vote) {
        if (site.fingerprints.empty()) throw Exception(fingerprintRefusal("storey.radio_vote", site));
        // The vote works on its own copy of the fingerprint settings with the neighbour count
        // replaced. With 5 neighbours for the fingerprint model and 9 for the vote, each keeps its
        // own number. The vote does not need fingerprints.enabled, only a site that has
        // fingerprints.
        FingerprintEvaluation::Model match = fingerprintModelOf(m.fingerprints);
        match.neighbours = m.storey.neighbours;
        auto vote = std::make_unique<StoreyVoteModel>(site.fingerprints, site.storeys, match, m.storey.floor);
        // The pointer is taken before ownership moves on. Moving the unique_ptr, and later the
        // whole list of models, leaves the object at its address, so the pointer stays valid.
        storeyVote = vote.get();
        models.push_back(std::move(vote));
    }
    // The recovery callback given to MyStoreyChange below dereferences storeyVote without a test.
    // This check is what guarantees that it is not null there.
    if (m.storey.recovery_share > 0 && storeyVote == nullptr) {
        throw Exception(
            "storey.recovery_share = " + MethodKey::plain(m.storey.recovery_share) +
            " moves particles to the storey the radio votes for and needs storey.radio_vote = true");
    }
    // owned by the evaluation, which the following of its offset wraps
    AbsoluteBarometerModel* absolute = nullptr;
    if (m.barometer.absolute) {
        if (!log.holds(BarometerSensorReader::SENSOR_TYPE))
            throw Exception("barometer.absolute = true needs barometer records (sensor type " +
                            std::to_string(BarometerSensorReader::SENSOR_TYPE) +
                            ", the pressure in hPa) in the sensor log '" + log.file +
                            "', which has none; record the walk with the phone's barometer, or use "
                            "barometer.absolute = false");
        // As with the storey vote, the raw pointer is kept while the list takes ownership. A
        // non-null absolute is also the sign below that the evaluation has to be wrapped in
        // Following.
        auto model = absoluteBarometer(m.barometer, site);
        absolute = model.get();
        models.push_back(std::move(model));
    }
    for (const ModelFactory& make : extraModels) models.push_back(make(site));
    auto evaluation = std::make_unique<MyEvaluation>(std::move(models));
    evaluation->setParallel(&ground.parallel);
    // From here on each wrapper takes over the chain built so far, so the one added last is
    // outermost. MyEvaluation lies innermost, followed, where the method asks for them, by
    // Following, MyWeightCarry, MyLikelihoodAverages, MyPressureWatch and MyRadioStart. Reordering
    // the blocks changes what each of them wraps.
    std::unique_ptr<MyWeightCarry::Evaluation> chain = std::move(evaluation);
    if (absolute != nullptr)
        chain = std::make_unique<AbsoluteBarometerModel::Following>(std::move(chain), *absolute);
    // Below 1.0 an update can end with uneven weights and no resampling. With 1000 particles and
    // an effective sample size of 700, a threshold of 1.0 resamples, while 0.5 waits until the
    // size falls below 500.
    if (m.resampling.threshold < 1.0) chain = std::make_unique<MyWeightCarry>(std::move(chain));
    const MyLikelihoodAverages* averages = nullptr;
    // The averages serve two readers: adaptive recovery in the resampling chain and the relocation
    // by radio further down. The pointer is kept so that both can read this one instance.
    if (m.recovery.mode == Method::RecoveryMode::Adaptive) {
        auto a = std::make_unique<MyLikelihoodAverages>(std::move(chain), m.recovery.fast_rate,
                                                        m.recovery.slow_rate);
        averages = a.get();
        chain = std::move(a);
    }
    const MyPressureWatch* watch = nullptr;
    if (m.storey.follow_rate > 0) {
        // Only a site whose joins are unknown may move particles between storeys on pressure
        // alone. Where the drawing shows every way between storeys, the setting is refused, not
        // ignored.
        if (site.joins != Site::Joins::Unknown) {
            throw Exception(
                "storey.follow_rate = " + MethodKey::plain(m.storey.follow_rate) +
                " moves particles between storeys wherever the barometer says the walker changed "
                "storey, and needs a site whose storeys are joined at places its drawing does not "
                "show, but the site '" +
                site.name + "' (" + site.file +
                ") says its drawing shows every way between them; add joins = \"unknown\" to " + site.file +
                ", or use storey.follow_rate = 0");
        }
        auto w = std::make_unique<MyPressureWatch>(std::move(chain));
        watch = w.get();
        chain = std::move(w);
    }
    const bool radioStart = m.start.from == Method::StartFrom::Fingerprints;
    // Starting from fingerprints and relocating later are separate settings served by the same
    // wrapper, and either one needs the site's fingerprints. The message names the start setting
    // when both are on.
    if (radioStart || m.start.relocate_share > 0) {
        if (site.fingerprints.empty()) {
            const std::string key = radioStart ? "start.from = \"fingerprints\"" : "start.relocate_share";
            throw Exception(site.missingFingerprints(key) +
                            ", or use start.from = \"grid\" and start.relocate_share = 0");
        }
        // Relocation reads the likelihood averages. Adaptive recovery may have added them already,
        // and then they are reused; otherwise they are added here, outside the pressure watch
        // instead of inside it.
        if (m.start.relocate_share > 0 && averages == nullptr) {
            auto a = std::make_unique<MyLikelihoodAverages>(std::move(chain), m.recovery.fast_rate,
                                                            m.recovery.slow_rate);
            averages = a.get();
            chain = std::move(a);
        }
        auto start = std::make_unique<MyRadioStart>(
            std::move(chain), ground.grid, site.fingerprints, fingerprintModelOf(m.fingerprints),
            m.start.min_matches, m.start.sigma_m, Orvel::Seeds::mix(seed, START_SEED, 23), m.start.share);
        // The setting is in seconds and the wrapper takes whole milliseconds, rounded to the
        // nearest: 2.5 s become 2500. A negative value would wrap to a huge unsigned number.
        start->startWithin(static_cast<uint64_t>(std::llround(m.start.within_s * 1000.0)));
        if (m.start.relocate_share > 0)
            start->relocateWhile(*averages, m.start.relocate_share, radioStart, m.start.relocate_from);
        chain = std::move(start);
    }
    pf.setEvaluation(std::move(chain));

    std::unique_ptr<Orvel::ParticleFilterResampling<MyState>> resampling;
    // The multinomial scheme is given the threads but no seed of its own here. The systematic and
    // stratified schemes each take a seed derived from the run's, so a rerun with the same seed
    // starts their engines alike.
    switch (m.resampling.scheme) {
    case Method::Resampling::Multinomial: {
        auto multinomial = std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>();
        multinomial->setParallel(&ground.parallel);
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
    // Both modes wrap the chosen scheme and use recovery.share, but the adaptive one also reads
    // the averages. They are not null there, because the same mode created them above. In any
    // other mode recovery stays null and the scheme is left bare.
    if (m.recovery.mode == Method::RecoveryMode::Share) {
        recovery =
            std::make_unique<MyRecovery>(std::move(resampling), ground.grid, m.recovery.share, recoverySeed);
    } else if (m.recovery.mode == Method::RecoveryMode::Adaptive) {
        recovery = std::make_unique<MyRecovery>(std::move(resampling), ground.grid, m.recovery.share,
                                                *averages, recoverySeed);
    }
    if (recovery) {
        recovery->hPaPerM = static_cast<float>(m.barometer.hpa_per_m);
        resampling = std::move(recovery);
    }
    // One wrapper serves three independent settings, so it can be built with a change rate of 0
    // merely to host recovery or pressure following. It goes outside MyRecovery, if there is one.
    if (m.storey.change_rate > 0 || m.storey.recovery_share > 0 || watch != nullptr) {
        auto change = std::make_unique<MyStoreyChange>(std::move(resampling), ground.grid,
                                                       ground.floors.heights_cm(), m.storey.change_rate,
                                                       Orvel::Seeds::mix(seed, STOREY_CHANGE_SEED, 23));
        change->hPaPerM = static_cast<float>(m.barometer.hpa_per_m);
        if (m.storey.recovery_share > 0) {
            // The number of scans is copied into the callback, which outlives this call, while the
            // method is only borrowed for its duration. The captured pointer relies on the
            // evaluation staying in the filter.
            change->recoverTowards(
                [storeyVote, scans = m.storey.recovery_scans] {
                    return storeyVote->votedStoreyInARow(scans);
                },
                m.storey.recovery_below, m.storey.recovery_share);
        }
        if (watch != nullptr) {
            change->followPressure(
                [watch] { return watch->moment(); },
                {m.storey.follow_rate, m.storey.follow_window_s, m.storey.follow_only_still});
        }
        resampling = std::move(change);
    }
    pf.setResampling(std::move(resampling));

    std::unique_ptr<Orvel::ParticleFilterEstimation<MyState>> estimation;
    if (m.estimator.kind == Method::Estimator::DensestCluster) {
        estimation = std::make_unique<MyEstimationDensestCluster>(m.estimator.cluster_radius_m,
                                                                  ground.floors.heights_cm());
    } else {
        estimation = std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>();
    }
    // The recorder wraps whichever estimator was chosen. The smoother is shared between it and the
    // caller, who can still reach it after the filter has taken the estimation.
    if (m.smoothing.kind != Method::Smoothing::Off) {
        shared.smoother = std::make_shared<Smoother>(m.smoothing);
        estimation = std::make_unique<RecordingEstimation>(std::move(estimation), shared.smoother);
    }
    pf.setEstimation(std::move(estimation));
    return shared;
}

void MethodFilter::applyVariants(const Method& m, EvalBase& eval) {
    // The grid, floors and site are held by reference, and parallel, pf and sr are dereferenced
    // here, so all three must be set before this call.
    const Ground ground{eval.grid, eval.floors, Site::current(), *eval.parallel};
    Shared shared = applyVariants(m, ground, *eval.pf, *eval.sr, eval.replaySettings, {});
    // A method's own transition owns its walker; the defined one, replaced now, walked with this.
    if (!m.isDefined()) eval.walker.reset();
    eval.walls = std::move(shared.walls);
    eval.smoother = std::move(shared.smoother);
}

void MethodFilter::startAt(const Method& m, const Ground& ground, MyParticleFilter& pf, SensorReader& log,
                           const GivenStart& start) {
    const Site& site = ground.site;
    const MyGridNode* nearest = nullptr;
    float best = 0;
    // Scans all nodes and compares squared distances, which order like the distances themselves
    // and need no root. Offsets of 30 and 40 cm give 2500 and beat 50 and 20 cm with 2900. On a
    // tie the lower index stays, because only a smaller value replaces it.
    for (int i = 0; i < ground.grid.getNumNodes(); ++i) {
        const MyGridNode& node = ground.grid[i];
        // Height decides the storey before any distance is compared, so a node straight above or
        // below the start on another storey cannot win.
        if (Site::storeyOf(site.storeys, node.z_cm) != start.storey) continue;
        const float dx = node.x_cm - start.x_cm, dy = node.y_cm - start.y_cm;
        const float d = dx * dx + dy * dy;
        if (nearest == nullptr || d < best) {
            nearest = &node;
            best = d;
        }
    }
    if (nearest == nullptr) {
        throw Exception("--start: the storey '" + site.storeys[static_cast<size_t>(start.storey)].name +
                        "' of the site '" + site.name + "' (" + site.file + ") has no walkable node");
    }
    // A start with a time leaves the particles where they are for now and hands node, time and
    // optional headings to a wrapper around the evaluation. Hence the return without a new
    // initializer or init.
    if (start.time_ms) {
        std::optional<MyTimedStart::Headings> headings;
        if (start.heading_deg) {
            headings = MyTimedStart::Headings{Angle::degToRad(*start.heading_deg),
                                              Angle::degToRad(m.heading.initial_sigma_deg)};
        }
        // The existing evaluation is released and wrapped, not destroyed. The pointers that the
        // resampling holds into it, such as the storey vote or the pressure watch, therefore stay
        // valid.
        pf.setEvaluation(std::make_unique<MyTimedStart>(pf.releaseEvaluation(), *nearest, *start.time_ms,
                                                        headings,
                                                        Orvel::Seeds::mix(m.filter.seed, START_SEED, 24)));
        return;
    }
    std::unique_ptr<MyInitializer> initializer = initializerOf(m, ground.grid, log);
    // A given heading comes after initializerOf and so replaces the headings set there from the
    // azimuth. An azimuth setting still needs its orientation record, even when the heading is
    // given.
    if (start.heading_deg) {
        initializer->setHeadingsAround(Angle::degToRad(*start.heading_deg),
                                       Angle::degToRad(m.heading.initial_sigma_deg));
    }
    initializer->placeAllOn(*nearest);
    pf.setInitializier(std::move(initializer));
    pf.init();
}

// Both makeFilter and applyVariants take their basic models from here, so a rebuilt evaluation
// begins with the same selection as the first one.
MyEvaluation::Models MethodFilter::definedModels(const Method& m, const Site& site) {
    return MyEvaluation::definedModels(site, static_cast<float>(m.barometer.sigma_hpa), m.wifi.enabled,
                                       m.barometer.enabled, m.beacons.enabled);
}
