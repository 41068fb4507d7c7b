#pragma once

// A positioning method: every choice of the filter that a researcher may want
// to vary, as one value. The defaults are the defined evaluation exactly, so
// a default-constructed Method builds the filter the program always built;
// each other value selects a variant beside it.
//
// The keys of a method file name these fields one to one (table.key, e.g.
// `wifi.wall_loss_db`); docs/methods.md documents each with its unit, default
// and range. Units are in the names.

#include <cstdint>
#include <string>

struct Method {
    // Shown in the summary and the CSV header.
    std::string name = "defined";

    struct Filter {
        uint32_t particles = 7500;
        // 0: the defined fixed seeds of every engine; any other value is mixed
        // into each engine's seed, so that a method can be run over several seeds.
        uint64_t seed = 0;
        // Threads of the transition, the evaluation and the resampling copy;
        // 0: one per core. The thread count changes no result.
        uint32_t threads = 1;
        // Engines: the motion is drawn from the defined engines, one sequence
        // for all particles, so the transition walks them one after the other
        // (on any thread count). PerParticle: every particle draws from its
        // own counter-based stream keyed by (seed, update, particle), so the
        // transition runs on all threads, with other numbers than the engines'.
        enum class Random { Engines, PerParticle };
        Random random = Random::Engines;
        bool operator==(const Filter&) const = default;
    } filter;

    enum class Resampling { Multinomial, Systematic, Stratified };
    struct ResamplingSettings {
        Resampling scheme = Resampling::Multinomial;
        // Resample when the effective sample size falls below threshold × particles.
        double threshold = 1.0;
        bool operator==(const ResamplingSettings&) const = default;
    } resampling;

    enum class Control { Repeat, SinceUpdate };
    enum class StepLength { Fixed, Weinberg };
    struct Motion {
        double step_length_m = 0.71;
        // Fixed: every step walks step_length_m. Weinberg: each step walks
        // weinberg_k × (a_max − a_min)^(1/4) of the accelerometer's magnitude
        // over the step (WeinbergStepLength), step_length_m where the log has
        // too few samples in a step's window.
        StepLength step_length = StepLength::Fixed;
        double weinberg_k = 0.45;
        // Repeat: an interval without steps (turns) repeats the previous
        // distance (heading change), as defined. SinceUpdate: only what was
        // detected since the previous update.
        Control control = Control::Repeat;
        // The walker walks distance_factor × N(1, distance_sigma) × the control's distance.
        double distance_factor = 2.0;
        double distance_sigma = 0.5;
        // Relative scatter of the heading change: change × N(1, heading_change_sigma).
        double heading_change_sigma = 0.01;
        // Absolute scatter added to every heading change, N(0, heading_change_noise_deg);
        // 0 = none. Unlike the relative one it also turns a walker who walks
        // straight, so headings keep being explored.
        double heading_change_noise_deg = 0.0;
        // A step on stairs covers this share of a step on the level; 1 = the same.
        double stair_step_ratio = 1.0;
        // Every particle's own factor of the control's distance
        // (MyCarriedMotion): N(1, step_scale_sigma) at the start, wandering by
        // N(0, step_scale_walk) per step, within [step_scale_min,
        // step_scale_max]; carried when either spread is above 0.
        double step_scale_sigma = 0.0;
        double step_scale_walk = 0.0;
        double step_scale_min = 0.5;
        double step_scale_max = 1.5;
        // Every particle's own turn-rate bias of the gyroscope, subtracted from
        // the heading change: N(0, turn_bias_sigma_deg_per_min) at the start,
        // wandering by N(0, turn_bias_walk_deg_per_min) per square root of a
        // minute; carried when either spread is above 0.
        double turn_bias_sigma_deg_per_min = 0.0;
        double turn_bias_walk_deg_per_min = 0.0;
        bool operator==(const Motion&) const = default;
    } motion;

    enum class InitialHeading { Uniform, Azimuth };
    struct HeadingSettings {
        InitialHeading initial = InitialHeading::Uniform;
        // Spread of the initial headings around the first orientation record's azimuth.
        double initial_sigma_deg = 20.0;
        // Width of the heading likelihood against the orientation azimuth; 0 = off.
        double likelihood_sigma_deg = 0.0;
        // Seconds over which the azimuth's change is compared with the
        // gyroscope's turns; the likelihood counts as far as they agree
        // (HeadingAgreement). 0 = always in full.
        double agreement_window_s = 0.0;
        double agreement_sigma_deg = 15.0;
        // Compass direction of the drawing's +x axis (azimuths clockwise from north).
        double building_azimuth_deg = 113.0;
        bool operator==(const HeadingSettings&) const = default;
    } heading;

    enum class WifiModel { Defined, Walls };
    struct Wifi {
        bool enabled = true;
        // The joint likelihood of a scan is raised to this power.
        double exponent = 0.1;
        WifiModel model = WifiModel::Defined;
        double storey_loss_db = 8.0;
        // Walls model only: loss per wall crossed between access point and
        // position, and the cap on the sum of wall losses.
        double wall_loss_db = 3.0;
        double wall_loss_cap_db = 25.0;
        // sigma = sigma_db + sigma_per_s_db × the scan's age.
        double sigma_db = 8.0;
        double sigma_per_s_db = 3.5;
        bool operator==(const Wifi&) const = default;
    } wifi;

    struct Beacons {
        bool enabled = true;
        double sigma_db = 8.0;
        double sigma_per_s_db = 3.0;
        bool operator==(const Beacons&) const = default;
    } beacons;

    // The fingerprint model (FingerprintEvaluation), beside the path-loss
    // model: scans compared with the site's fingerprints.
    struct Fingerprints {
        bool enabled = false;
        uint32_t neighbours = 4;
        double max_distance_db = 12.0;
        double missing_dbm = -100.0;
        double sigma_m = 3.0;
        double sigma_per_s_m = 1.0;
        double floor = 0.05;
        double exponent = 1.0;
        bool operator==(const Fingerprints&) const = default;
    } fingerprints;

    struct Barometer {
        bool enabled = true;
        double sigma_hpa = 0.1;
        // the pressure change a particle's height change implies
        double hpa_per_m = 0.105;
        // also score the absolute pressure against the site's pressure reference
        bool absolute = false;
        double absolute_sigma_hpa = 0.2;
        // the prior spread of the offset between the run's barometer and the reference
        double offset_sigma_hpa = 0.5;
        double drift_hpa_per_min = 0.05;
        bool operator==(const Barometer&) const = default;
    } barometer;

    enum class Estimator { WeightedMean, DensestCluster };
    struct EstimatorSettings {
        Estimator kind = Estimator::WeightedMean;
        // Densest cluster: particles within this distance of a cell's centre count to it.
        double cluster_radius_m = 3.0;
        bool operator==(const EstimatorSettings&) const = default;
    } estimator;

    // Where the particles start: spread over the grid by the initializer, or
    // drawn anew around the fingerprints matched by the first scan that enough
    // of them match (MyRadioStart).
    enum class StartFrom { Grid, Fingerprints };
    struct Start {
        StartFrom from = StartFrom::Grid;
        uint32_t min_matches = 2;
        double sigma_m = 3.0;
        // of the particles drawn anew; the others keep their places
        double share = 1.0;
        // seconds after the first update within which a scan may place the
        // particles; 0: any time
        double within_s = 0.0;
        // at most this fraction re-seeded around each later matching scan's fingerprints as the
        // likelihood collapses (recovery's averaging rates); 0: never
        double relocate_share = 0.0;
        // the collapse (0 to 1) the re-seeding starts above; the share grows
        // from 0 there to 1 at a total collapse, capped at relocate_share
        double relocate_from = 0.0;
        bool operator==(const Start&) const = default;
    } start;

    enum class RecoveryMode { Off, Share, Adaptive };
    struct Recovery {
        RecoveryMode mode = RecoveryMode::Off;
        // Share: this fraction of the particles is placed anew uniformly in
        // every update. Adaptive: up to this fraction, as the mean likelihood
        // falls below its long-run average (short/long averaging rates).
        double share = 0.0;
        double fast_rate = 0.1;
        double slow_rate = 0.001;
        bool operator==(const Recovery&) const = default;
    } recovery;

    // Storey evidence and storey changes beside the grid's stairwells.
    struct Storey {
        // Score each new scan's storey by the vote of its nearest fingerprints
        // (StoreyVoteModel), matched as fingerprints.max_distance_db and
        // fingerprints.missing_dbm say.
        bool radio_vote = false;
        uint32_t neighbours = 8;
        // The likelihood of a storey no neighbour voted for.
        double floor = 0.2;
        // Chance per resampling that a particle moves straight up or down to
        // the next storey (MyStoreyChange); 0 = never.
        double change_rate = 0.0;
        // With the vote: whenever the voted storey holds less than
        // recovery_below of the particles, each particle elsewhere moves
        // with the chance recovery_share to its plan position there; 0 = never.
        double recovery_share = 0.0;
        double recovery_below = 0.5;
        // consecutive scored scans that must vote for the same storey before
        // the recovery moves particles there
        uint32_t recovery_scans = 1;
        // Chance per resampling, at most, that a particle follows the
        // barometer to the next storey where the site's joins are unknown
        // (MyStoreyChange::followPressure); 0 = never.
        double follow_rate = 0.0;
        // Seconds over which the observed pressure must hold steady for the
        // cloud's gap to it to be taken anew.
        double follow_window_s = 10.0;
        // Follow only while no step was counted in the window: a lift.
        bool follow_only_still = false;
        bool operator==(const Storey&) const = default;
    } storey;

    enum class Smoothing { Off, FixedLag, ForwardBackward };
    struct SmoothingSettings {
        Smoothing kind = Smoothing::Off;
        // Fixed lag: each estimate is reported with the evidence of this many later updates.
        uint32_t lag_updates = 10;
        bool operator==(const SmoothingSettings&) const = default;
    } smoothing;

    // A baseline replayed instead of the particle filter: WiFi weighted
    // k-nearest neighbours over the site's fingerprints (as the fingerprint
    // model matches them: fingerprints.neighbours, max_distance_db,
    // missing_dbm), dead reckoning from a given start, or dead reckoning
    // pulled towards each new scan's kNN fix. Off: the filter.
    enum class BaselineKind { Off, Knn, Pdr, PdrKnn };
    struct Baseline {
        BaselineKind kind = BaselineKind::Off;
        // pdr_knn: the share of the way to each new kNN fix the dead-reckoned position moves.
        double knn_gain = 0.3;
        bool operator==(const Baseline&) const = default;
    } baseline;

    bool operator==(const Method&) const = default;

    // Whether this is the defined evaluation in every choice but the name and
    // the thread count.
    bool isDefined() const {
        Method defined;
        defined.name = name;
        defined.filter.threads = filter.threads;
        return *this == defined;
    }
};
