/*
 * Builds the one table of settable keys of a Method and answers questions about it: which key has
 * a name, which name comes nearest, what a key accepts, and how a value is spelt in TOML. The
 * typed builders turn pointers to members into a getter and a setter per key, so callers can read
 * and write fields as a MethodValue without knowing them. The setters check no range, so a value
 * has to pass refusal() before it is set. The table is built at the first call of
 * MethodKeys::all() and stays unchanged, which keeps pointers to its keys valid.
 */
#include "app/method/MethodKeys.h"

#include "Orvel/fs/TomlText.h"
#include "Orvel/string/String.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// The list of keys, one builder per kind of field.
struct KeyTable {
    // Makes the getter and setter that flags, counts and numbers share. A field is reached in two
    // steps, from the Method to its table and from there to the field, so two member pointers are
    // enough for any key within a table. The builders below take the field before the table, this
    // function the table before the field.
    template <typename Table, typename Field>
    static MethodKey base(std::string name, MethodKey::Kind kind, std::string meaning, Table Method::*table,
                          Field Table::*field) {
        // The ranges and open ends keep MethodKey's own initial values here; the builder that
        // calls this sets those its kind needs.
        MethodKey k;
        k.name = std::move(name);
        k.kind = kind;
        k.meaning = std::move(meaning);
        // The member pointers are captured by value and the Method comes in as an argument, so one
        // key serves any number of methods, for instance a given one and a default one to compare
        // it with.
        k.get = [table, field](const Method& m) -> MethodValue {
            const Field& f = m.*table.*field;
            // bool has to be tested first: it is an integral type too, and would otherwise come
            // out as a whole number instead of true or false.
            if constexpr (std::is_same_v<Field, bool>) {
                return f;
            } else if constexpr (std::is_integral_v<Field>) {
                // Whole-number fields of any width are widened to int64_t, so that two values of a
                // key hold the same alternative and compare by value.
                return static_cast<int64_t>(f);
            } else {
                return static_cast<double>(f);
            }
        };
        // Expects a value of the alternative that the getter returns; std::get throws
        // std::bad_variant_access on another one. The range is not looked at here, that is the
        // task of refusal().
        k.set = [table, field](Method& m, const MethodValue& v) {
            if constexpr (std::is_same_v<Field, bool>) {
                m.*table.*field = std::get<bool>(v);
            } else if constexpr (std::is_integral_v<Field>) {
                // The cast narrows without a check, so the countMax of a key must fit the type of
                // its field.
                m.*table.*field = static_cast<Field>(std::get<int64_t>(v));
            } else {
                m.*table.*field = static_cast<Field>(std::get<double>(v));
            }
        };
        return k;
    }

    // The field's type bool makes base() choose its first branch, so the value travels as a bool
    // and needs no range.
    template <typename Table>
    static MethodKey flag(std::string name, std::string meaning, bool Table::*field, Table Method::*table) {
        return base(std::move(name), MethodKey::Kind::Flag, std::move(meaning), table, field);
    }

    // A whole number from min to max, both accepted. The field must be of an integral type: base()
    // would carry a floating-point field as a double, while refusal() reads an int64_t for this
    // kind.
    template <typename Table, typename Field>
    static MethodKey count(std::string name, std::string meaning, Field Table::*field, Table Method::*table,
                           const int64_t min, const int64_t max) {
        MethodKey k = base(std::move(name), MethodKey::Kind::Count, std::move(meaning), table, field);
        k.countMin = min;
        k.countMax = max;
        return k;
    }

    // A number from min to max, both accepted.
    template <typename Table>
    static MethodKey number(std::string name, std::string meaning, double Table::*field, Table Method::*table,
                            const double min, const double max) {
        // Both ends are closed unless the caller opens one afterwards, as positive() does with the
        // lower end and heading.building_azimuth_deg with the upper one.
        MethodKey k = base(std::move(name), MethodKey::Kind::Number, std::move(meaning), table, field);
        k.numberMin = min;
        k.numberMax = max;
        return k;
    }

    // A number above min (which is refused) up to max.
    template <typename Table>
    static MethodKey positive(std::string name, std::string meaning, double Table::*field,
                              Table Method::*table, const double max) {
        // The lower end stays 0 and is only marked as open. With a max of 50, as for
        // wifi.sigma_db, 0 is refused, while 0.001 and 50 are accepted.
        MethodKey k = number(std::move(name), std::move(meaning), field, table, 0.0, max);
        k.minOpen = true;
        return k;
    }

    // An enumeration spelt as words, `words` in the order of its values.
    template <typename Table, typename Enum>
    static MethodKey choice(std::string name, std::string meaning, Enum Table::*field, Table Method::*table,
                            std::vector<std::string> words) {
        // Filled by hand instead of through base(), because the value travels as a word while the
        // field holds an enumerator; the position in `words` links the two.
        MethodKey k;
        k.name = std::move(name);
        k.kind = MethodKey::Kind::Choice;
        k.meaning = std::move(meaning);
        k.choices = words;
        // The enumerators must count up from 0 without gaps, in the order of the words. at()
        // throws std::out_of_range for an enumerator that has no word. The lambda owns its copy of
        // the words, so it does not depend on the builder's argument.
        k.get = [table, field, words](const Method& m) -> MethodValue {
            return words.at(static_cast<size_t>(m.*table.*field));
        };
        // Expects a word that refusal() has accepted, since the position found is cast to the
        // enumeration as it is. For baseline.kind the words are off, knn, pdr and pdr_knn, so
        // "pdr" is found at position 2 and sets the enumerator with the value 2.
        k.set = [table, field, words](Method& m, const MethodValue& v) {
            const auto it = std::find(words.begin(), words.end(), std::get<std::string>(v));
            m.*table.*field = static_cast<Enum>(it - words.begin());
        };
        return k;
    }

    // One entry per key, with its meaning, its field and its range. The default values are not
    // listed here; they are those of a default-constructed Method. The order of the entries
    // counts: the printed method follows it, and so does the text that is hashed, so moving an
    // entry can change the hash of existing methods.
    static std::vector<MethodKey> make() {
        // The name lies directly in Method and not in one of its tables, so the builders, which
        // need a pointer to a table, cannot make this key.
        MethodKey name;
        name.name = "name";
        name.kind = MethodKey::Kind::Text;
        name.meaning = "the method's name, shown in the summary and the CSV header";
        name.get = [](const Method& m) -> MethodValue { return m.name; };
        name.set = [](Method& m, const MethodValue& v) { m.name = std::get<std::string>(v); };

        using M = Method;
        // The name comes first because TOML counts a key that follows a table header as part of
        // that table. The keys of one table stand together for the same reason: a table may be
        // opened by a header only once. A new key belongs beside those of its table.
        return {
            name,
            count("filter.particles", "number of particles", &M::Filter::particles, &M::filter, 1, 1000000),
            count("filter.seed",
                  "0: the defined fixed seed of every random engine; any other value is mixed into each "
                  "engine's seed",
                  &M::Filter::seed, &M::filter, 0, std::numeric_limits<int64_t>::max()),
            [] {
                // The lambda is called on the spot, which allows a key to be adjusted after its
                // builder within the list. Clearing `hashed` keeps two runs that differ only in
                // their threads under the same hash.
                MethodKey k = count("filter.threads",
                                    "threads of the filter, 0: one per core; the results stay the same",
                                    &M::Filter::threads, &M::filter, 0, MethodKeys::MAX_THREADS);
                k.hashed = false;
                return k;
            }(),
            choice("filter.random",
                   "the motion's random numbers: the defined engines, one sequence walked on one thread, or "
                   "a stream per particle and update, walked on every thread",
                   &M::Filter::random, &M::filter, {"engines", "per_particle"}),

            choice("resampling.scheme", "how the particles are drawn anew", &M::ResamplingSettings::scheme,
                   &M::resampling, {"multinomial", "systematic", "stratified"}),
            number("resampling.threshold",
                   "resample when the effective sample size falls below threshold x particles (1: whenever "
                   "the weights differ, 0: never)",
                   &M::ResamplingSettings::threshold, &M::resampling, 0.0, 1.0),

            number("motion.step_length_m", "metres walked per detected step", &M::Motion::step_length_m,
                   &M::motion, 0.1, 2.0),
            choice("motion.step_length",
                   "the length of a step: step_length_m each, or from the accelerometer over the step "
                   "(weinberg_k x (a_max - a_min)^(1/4) of its magnitude)",
                   &M::Motion::step_length, &M::motion, {"fixed", "weinberg"}),
            number("motion.weinberg_k",
                   "metres per (m/s^2)^(1/4) of the accelerometer's range over a step (step_length = "
                   "\"weinberg\")",
                   &M::Motion::weinberg_k, &M::motion, 0.1, 2.0),
            choice("motion.control",
                   "an update without steps (turns): repeat the previous distance (heading change), or "
                   "only what was detected since the previous update",
                   &M::Motion::control, &M::motion, {"repeat", "since_update"}),
            positive("motion.distance_factor",
                     "the walker walks distance_factor x N(1, distance_sigma) x the control's distance",
                     &M::Motion::distance_factor, &M::motion, 10.0),
            number("motion.distance_sigma", "relative scatter of the walked distance",
                   &M::Motion::distance_sigma, &M::motion, 0.0, 2.0),
            number("motion.heading_change_sigma",
                   "relative scatter of the heading change: change x N(1, heading_change_sigma)",
                   &M::Motion::heading_change_sigma, &M::motion, 0.0, 1.0),
            number(
                "motion.heading_change_noise_deg",
                "degrees of absolute scatter added to every heading change: + N(0, heading_change_noise_deg)",
                &M::Motion::heading_change_noise_deg, &M::motion, 0.0, 90.0),
            number("motion.stair_step_ratio",
                   "share of a level step's distance that a step on stairs covers (1: the same)",
                   &M::Motion::stair_step_ratio, &M::motion, 0.1, 1.0),
            number("motion.step_scale_sigma",
                   "spread of every particle's own factor of the walked distance around 1 at the start; "
                   "0 with step_scale_walk 0: no factor",
                   &M::Motion::step_scale_sigma, &M::motion, 0.0, 1.0),
            number("motion.step_scale_walk", "spread by which a particle's distance factor wanders per step",
                   &M::Motion::step_scale_walk, &M::motion, 0.0, 0.5),
            number("motion.step_scale_min", "the smallest distance factor a particle may carry",
                   &M::Motion::step_scale_min, &M::motion, 0.1, 1.0),
            number("motion.step_scale_max", "the largest distance factor a particle may carry",
                   &M::Motion::step_scale_max, &M::motion, 1.0, 5.0),
            number("motion.turn_bias_sigma_deg_per_min",
                   "degrees per minute of spread of every particle's own gyroscope bias around 0 at the "
                   "start, subtracted from the heading change; 0 with turn_bias_walk_deg_per_min 0: no bias",
                   &M::Motion::turn_bias_sigma_deg_per_min, &M::motion, 0.0, 360.0),
            number("motion.turn_bias_walk_deg_per_min",
                   "degrees per minute by which a particle's gyroscope bias wanders per square root of a "
                   "minute",
                   &M::Motion::turn_bias_walk_deg_per_min, &M::motion, 0.0, 360.0),

            choice("heading.initial",
                   "initial headings: uniform, or around the first orientation record's azimuth",
                   &M::HeadingSettings::initial, &M::heading, {"uniform", "azimuth"}),
            number("heading.initial_sigma_deg",
                   "degrees of spread of the initial headings around the azimuth (initial = \"azimuth\")",
                   &M::HeadingSettings::initial_sigma_deg, &M::heading, 0.0, 180.0),
            number("heading.likelihood_sigma_deg",
                   "degrees of width of the heading likelihood against the orientation azimuth; 0: off",
                   &M::HeadingSettings::likelihood_sigma_deg, &M::heading, 0.0, 180.0),
            number("heading.agreement_window_s",
                   "seconds over which the azimuth's change is compared with the gyroscope's turns; the "
                   "heading likelihood counts as far as they agree; 0: always in full",
                   &M::HeadingSettings::agreement_window_s, &M::heading, 0.0, 60.0),
            positive("heading.agreement_sigma_deg",
                     "degrees of difference between the azimuth's change and the gyroscope's at which the "
                     "heading likelihood counts exp(-1/2) (agreement_window_s)",
                     &M::HeadingSettings::agreement_sigma_deg, &M::heading, 180.0),
            [] {
                // Built by number() and then adjusted, as no builder makes a range with an open
                // upper end.
                MethodKey k =
                    number("heading.building_azimuth_deg",
                           "compass direction of the drawing's +x axis, degrees clockwise from north",
                           &M::HeadingSettings::building_azimuth_deg, &M::heading, 0.0, 360.0);
                // 360 degrees is the same direction as 0, so leaving it out gives each direction a
                // single value: 359.9 is accepted, 360 has to be written as 0.
                k.maxOpen = true;
                return k;
            }(),

            flag("wifi.enabled", "score the WiFi scans", &M::Wifi::enabled, &M::wifi),
            positive("wifi.exponent", "the joint likelihood of a scan is raised to this power",
                     &M::Wifi::exponent, &M::wifi, 10.0),
            choice("wifi.model",
                   "path-loss model: the defined one, or one that also counts the walls between access "
                   "point and position",
                   &M::Wifi::model, &M::wifi, {"defined", "walls"}),
            number("wifi.storey_loss_db", "dB lost per storey between access point and position",
                   &M::Wifi::storey_loss_db, &M::wifi, 0.0, 50.0),
            number("wifi.wall_loss_db", "dB lost per wall crossed (model = \"walls\")",
                   &M::Wifi::wall_loss_db, &M::wifi, 0.0, 30.0),
            number("wifi.wall_loss_cap_db", "dB at most lost to walls in all (model = \"walls\")",
                   &M::Wifi::wall_loss_cap_db, &M::wifi, 0.0, 100.0),
            positive("wifi.sigma_db", "dB of signal scatter of a fresh scan", &M::Wifi::sigma_db, &M::wifi,
                     50.0),
            number("wifi.sigma_per_s_db", "dB added to the scatter per second of the scan's age",
                   &M::Wifi::sigma_per_s_db, &M::wifi, 0.0, 20.0),

            flag("beacons.enabled", "score the beacon sightings", &M::Beacons::enabled, &M::beacons),
            positive("beacons.sigma_db", "dB of signal scatter of a fresh sighting", &M::Beacons::sigma_db,
                     &M::beacons, 50.0),
            number("beacons.sigma_per_s_db", "dB added to the scatter per second of the sighting's age",
                   &M::Beacons::sigma_per_s_db, &M::beacons, 0.0, 20.0),

            flag("barometer.enabled", "score the pressure changes", &M::Barometer::enabled, &M::barometer),
            positive("barometer.sigma_hpa", "hPa of scatter of the observed pressure change",
                     &M::Barometer::sigma_hpa, &M::barometer, 10.0),
            positive("barometer.hpa_per_m", "hPa the pressure falls per metre a particle climbs",
                     &M::Barometer::hpa_per_m, &M::barometer, 1.0),
            flag("barometer.absolute",
                 "also score the absolute pressure against the site's pressure reference, less an offset "
                 "followed from the cloud",
                 &M::Barometer::absolute, &M::barometer),
            positive("barometer.absolute_sigma_hpa",
                     "hPa of scatter of the absolute pressure around the reference and the offset (absolute)",
                     &M::Barometer::absolute_sigma_hpa, &M::barometer, 10.0),
            positive("barometer.offset_sigma_hpa",
                     "hPa of prior spread of the offset between the run's barometer and the reference "
                     "(absolute)",
                     &M::Barometer::offset_sigma_hpa, &M::barometer, 50.0),
            number("barometer.drift_hpa_per_min",
                   "hPa by which the offset may drift in a minute, as a random walk (absolute)",
                   &M::Barometer::drift_hpa_per_min, &M::barometer, 0.0, 10.0),

            flag("fingerprints.enabled", "score the WiFi scans against the site's fingerprints",
                 &M::Fingerprints::enabled, &M::fingerprints),
            count("fingerprints.neighbours", "fingerprints of the most similar scans a scan is matched to",
                  &M::Fingerprints::neighbours, &M::fingerprints, 1, 100),
            positive("fingerprints.max_distance_db",
                     "dB of root mean square RSSI difference above which a fingerprint does not match",
                     &M::Fingerprints::max_distance_db, &M::fingerprints, 100.0),
            number("fingerprints.missing_dbm",
                   "dBm counted for an access point one of two scans did not hear",
                   &M::Fingerprints::missing_dbm, &M::fingerprints, -150.0, 0.0),
            positive("fingerprints.sigma_m", "metres of spread around a matched fingerprint of a fresh scan",
                     &M::Fingerprints::sigma_m, &M::fingerprints, 100.0),
            number("fingerprints.sigma_per_s_m", "metres added to the spread per second of the scan's age",
                   &M::Fingerprints::sigma_per_s_m, &M::fingerprints, 0.0, 10.0),
            number("fingerprints.floor",
                   "score of a position far from every matched fingerprint (before the power)",
                   &M::Fingerprints::floor, &M::fingerprints, 0.0, 1.0),
            positive("fingerprints.exponent", "the score is raised to this power", &M::Fingerprints::exponent,
                     &M::fingerprints, 10.0),

            choice("estimator.kind",
                   "the estimate: the weighted mean of all particles, or the densest cluster",
                   &M::EstimatorSettings::kind, &M::estimator, {"weighted_mean", "densest_cluster"}),
            positive("estimator.cluster_radius_m",
                     "metres around a cell's centre within which particles count to it (densest_cluster)",
                     &M::EstimatorSettings::cluster_radius_m, &M::estimator, 50.0),

            choice("start.from",
                   "where the particles start: over the grid, or around the fingerprints the first "
                   "matching scan matches",
                   &M::Start::from, &M::start, {"grid", "fingerprints"}),
            count("start.min_matches",
                  "fingerprints a scan must match to place the particles (from fingerprints)",
                  &M::Start::min_matches, &M::start, 1, 100),
            positive("start.sigma_m", "metres of spread of the start around a matched fingerprint",
                     &M::Start::sigma_m, &M::start, 100.0),
            number("start.share",
                   "fraction of the particles the start draws anew; the others keep their places",
                   &M::Start::share, &M::start, 0.0, 1.0),
            number("start.within_s",
                   "seconds after the first update within which a matching scan may place the particles "
                   "(from fingerprints); 0: any time",
                   &M::Start::within_s, &M::start, 0.0, 3600.0),
            number("start.relocate_share",
                   "at most this fraction of the particles drawn anew around each later matching scan's "
                   "fingerprints as the likelihood collapses; 0: never",
                   &M::Start::relocate_share, &M::start, 0.0, 1.0),
            number("start.relocate_from",
                   "the likelihood's collapse (1 - short-run / long-run mean) above which the re-seeding "
                   "starts (relocate_share); below 1",
                   &M::Start::relocate_from, &M::start, 0.0, 0.99),

            choice("recovery.mode",
                   "particles placed anew at random: never, a fixed share in every update, or more "
                   "as the likelihood collapses",
                   &M::Recovery::mode, &M::recovery, {"off", "share", "adaptive"}),
            number("recovery.share", "fraction of the particles placed anew (at most, when adaptive)",
                   &M::Recovery::share, &M::recovery, 0.0, 1.0),
            positive("recovery.fast_rate", "averaging rate of the short-run mean likelihood (adaptive)",
                     &M::Recovery::fast_rate, &M::recovery, 1.0),
            positive("recovery.slow_rate", "averaging rate of the long-run mean likelihood (adaptive)",
                     &M::Recovery::slow_rate, &M::recovery, 1.0),

            flag("storey.radio_vote", "score each new scan's storey by the vote of its nearest fingerprints",
                 &M::Storey::radio_vote, &M::storey),
            count("storey.neighbours", "nearest fingerprints of a scan that vote for their storey",
                  &M::Storey::neighbours, &M::storey, 1, 100),
            positive("storey.floor", "likelihood of a storey no neighbour voted for (radio_vote)",
                     &M::Storey::floor, &M::storey, 1.0),
            number("storey.change_rate",
                   "chance per resampling that a particle moves straight up or down to the next storey; 0: "
                   "never",
                   &M::Storey::change_rate, &M::storey, 0.0, 1.0),
            number("storey.recovery_share",
                   "chance that a particle off the voted storey moves to its plan position there when the "
                   "storey holds too few particles (radio_vote); 0: never",
                   &M::Storey::recovery_share, &M::storey, 0.0, 1.0),
            number("storey.recovery_below",
                   "share of the particles below which the voted storey is recovered (recovery_share)",
                   &M::Storey::recovery_below, &M::storey, 0.0, 1.0),
            count("storey.recovery_scans",
                  "consecutive scored scans that must vote for the same storey before it is recovered "
                  "(recovery_share)",
                  &M::Storey::recovery_scans, &M::storey, 1, 100),
            number("storey.follow_rate",
                   "highest chance per resampling that a particle follows the barometer to the next storey "
                   "where the site's joins are unknown; 0: never",
                   &M::Storey::follow_rate, &M::storey, 0.0, 1.0),
            positive("storey.follow_window_s",
                     "seconds the observed pressure must hold steady for the cloud's gap to it to be taken "
                     "anew (follow_rate)",
                     &M::Storey::follow_window_s, &M::storey, 120.0),
            flag("storey.follow_only_still",
                 "follow the barometer only while no step was counted in the window: a lift (follow_rate)",
                 &M::Storey::follow_only_still, &M::storey),

            choice("smoothing.kind", "offline smoothing of the estimates, reported beside them",
                   &M::SmoothingSettings::kind, &M::smoothing, {"off", "fixed_lag", "forward_backward"}),
            count("smoothing.lag_updates", "later updates whose evidence a fixed-lag estimate uses",
                  &M::SmoothingSettings::lag_updates, &M::smoothing, 1, 1000),

            choice("baseline.kind",
                   "a baseline instead of the particle filter: off (the filter), WiFi k-nearest neighbours "
                   "over the site's fingerprints, dead reckoning from --start, or dead reckoning pulled "
                   "towards each scan's k-nearest-neighbours fix",
                   &M::Baseline::kind, &M::baseline, {"off", "knn", "pdr", "pdr_knn"}),
            number("baseline.knn_gain",
                   "share of the way to each new scan's k-nearest-neighbours fix the dead-reckoned position "
                   "moves (pdr_knn)",
                   &M::Baseline::knn_gain, &M::baseline, 0.0, 1.0),
        };
    }
};

} // namespace

// Words the accepted values for a message, from the same fields that refusal() checks, so the text
// follows a changed range by itself.
std::string MethodKey::expected() const {
    switch (kind) {
    case Kind::Flag:
        return "true or false";
    case Kind::Count:
        return "a whole number from " + std::to_string(countMin) + " to " + std::to_string(countMax);
    case Kind::Number:
        // Two closed ends read "from 0.1 to 2", as for motion.step_length_m; an open end needs the
        // longer wording below, which says for each end whether it counts.
        if (!minOpen && !maxOpen) return "a number from " + plain(numberMin) + " to " + plain(numberMax);
        // wifi.sigma_db gives "a number above 0 and at most 50", and heading.building_azimuth_deg
        // "a number at least 0 and below 360".
        return std::string("a number ") + (minOpen ? "above " : "at least ") + plain(numberMin) +
               (maxOpen ? " and below " : " and at most ") + plain(numberMax);
    // Joins the words with commas and puts "or" before the last: three words read A, B or C, two
    // read A or B. The test for the first word comes first, so a single word gets no "or".
    case Kind::Choice: {
        std::string words;
        for (size_t i = 0; i < choices.size(); ++i)
            words += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + quotedText(choices[i]);
        return words;
    }
    case Kind::Text:
        return "a text of 1 to " + std::to_string(MAX_TEXT) + " characters without control characters";
    }
    // Each case above returns, so only a kind without a case gets here.
    return "";
}

// Gives the reason why `v` is not accepted, or an empty text when it is. The value must already
// have the type of the key's kind: std::get throws std::bad_variant_access on a text given for a
// number, so the type has to be settled before the call.
std::string MethodKey::refusal(const MethodValue& v) const {
    switch (kind) {
    case Kind::Flag:
        // A flag has no range; both values of a bool are accepted.
        return "";
    case Kind::Count: {
        const int64_t c = std::get<int64_t>(v);
        // Both ends count as accepted: 1 and 1000000 particles pass, 0 and 1000001 do not.
        return c >= countMin && c <= countMax ? "" : "out of range";
    }
    case Kind::Number: {
        const double d = std::get<double>(v);
        // An open end refuses the limit itself. With the lower end 0 open, 0 > 0 is false and 0 is
        // out of range; closed, 0 >= 0 holds. Infinity fails against a finite upper end in either
        // form.
        const bool above = minOpen ? d > numberMin : d >= numberMin;
        const bool below = maxOpen ? d < numberMax : d <= numberMax;
        // NaN fails both.
        return above && below ? "" : "out of range";
    }
    case Kind::Choice: {
        const std::string& s = std::get<std::string>(v);
        // The comparison is exact, so "Walls" is not taken for "walls".
        return std::find(choices.begin(), choices.end(), s) != choices.end() ? "" : "not one of its words";
    }
    case Kind::Text: {
        const std::string& s = std::get<std::string>(v);
        // The empty text is refused before the length and the characters are looked at, so that it
        // gets a reason of its own.
        if (s.empty()) return "that is empty";
        if (s.size() > MAX_TEXT) return "longer than " + std::to_string(MAX_TEXT) + " characters";
        // The cast matters where char is signed: the bytes of a UTF-8 letter outside ASCII would
        // be negative there, hence below 0x20, and would be refused as control characters. 0x7f,
        // the delete character, lies outside that range and is tested separately.
        for (const char c : s)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "with a control character";
        return "";
    }
    }
    return "";
}

// Spells a value so that TOML reads it back with the same type; the alternative that `v` holds
// decides the form, not the kind of any key.
std::string MethodKey::toml(const MethodValue& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    // Written without a fraction, since TOML keeps integers and floats apart and a count has to
    // come back as an integer.
    if (const int64_t* c = std::get_if<int64_t>(&v)) return std::to_string(*c);
    if (const double* d = std::get_if<double>(&v)) {
        // 0.7 stays "0.7", while 1 comes from plain() as "1" and becomes "1.0", as it would
        // otherwise be read as an integer. 1000000 comes as "1e+06" and has its exponent already.
        // The n in the searched set catches "inf" and "nan", which TOML spells as words and which
        // must not get a fraction.
        std::string s = plain(*d);
        // A TOML float needs a fraction or an exponent.
        if (s.find_first_of(".en") == std::string::npos) s += ".0";
        return s;
    }
    // A text is what remains after the three tests above.
    return quotedText(std::get<std::string>(v));
}

// The messages of expected() and the values of toml() both quote through here, so a word is shown
// in the form in which it can be typed into a file.
std::string MethodKey::quotedText(const std::string& s) {
    return Orvel::TomlText::quoted(s);
}

// std::to_chars without a precision gives the shortest digits that read back as exactly the same
// double, independent of the locale, so the decimal sign is a point everywhere. The printed method
// and its hash rely on that.
std::string MethodKey::plain(const double d) {
    // 32 characters are enough: the longest shortest form of a double, such as
    // -2.2250738585072014e-308, has 24.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof(buf), d);
    // to_chars writes no terminating zero, so the end of the text is taken from the returned
    // pointer.
    return std::string(buf, r.ptr);
}

// The local static is initialised once, even when several threads make the first call together.
// Since the vector is const and lives until the program ends, callers may keep pointers to its
// elements, as MethodSetting and MethodFilter do.
const std::vector<MethodKey>& MethodKeys::all() {
    static const std::vector<MethodKey> keys = KeyTable::make();
    return keys;
}

// Takes the full name with its table, such as "wifi.enabled", and compares it exactly. The result
// is null for an unknown name and otherwise points into the table, so the caller must not delete
// it.
const MethodKey* MethodKeys::find(const std::string_view name) {
    for (const MethodKey& k : all())
        if (k.name == name) return &k;
    return nullptr;
}

// A table exists as far as some key lies in it; there is no separate list to keep up to date. Keys
// without a table are skipped, so an empty name is not taken for a table.
bool MethodKeys::isTable(const std::string_view name) {
    for (const MethodKey& k : all())
        if (!k.table().empty() && k.table() == name) return true;
    return false;
}

// Suggests a key for an unknown name by comparing the part before the first dot and the part after
// it separately. It returns a key however far off the name is, so the caller decides whether to
// show it.
const MethodKey& MethodKeys::closest(const std::string_view name) {
    const size_t dot = name.find('.');
    const std::string_view table = dot == std::string_view::npos ? "" : name.substr(0, dot);
    // A name without a dot is all leaf and has an empty table, the same split as for the key
    // "name".
    const std::string_view leaf = dot == std::string_view::npos ? name : name.substr(dot + 1);
    const MethodKey* best = &all().front();
    size_t bestDistance = std::numeric_limits<size_t>::max();
    for (const MethodKey& k : all()) {
        // The table's distance counts for at most 2, so a forgotten or wrong table does not
        // outweigh a matching leaf. "step_length_m" without its table scores 0 + 2 for
        // motion.step_length_m, but 2 + 2 for motion.step_length, whose leaf is two letters
        // shorter.
        const size_t d = editDistance(leaf, k.leaf()) + std::min<size_t>(editDistance(table, k.table()), 2);
        // The strict comparison keeps the earlier key on a tie, so the suggestion depends on the
        // order of the table.
        if (d < bestDistance) {
            best = &k;
            bestDistance = d;
        }
    }
    return *best;
}

// Like closest(), for the name of a table alone: "beacon" is one letter away from "beacons" and
// gives that.
std::string MethodKeys::closestTable(const std::string_view name) {
    std::string best;
    size_t bestDistance = std::numeric_limits<size_t>::max();
    for (const MethodKey& k : all()) {
        // A key without a table gets the best distance so far, which the strict comparison below
        // then rejects, so an empty name is never suggested. Further keys of the same table tie
        // with its first one and change nothing.
        const size_t d = k.table().empty() ? bestDistance : editDistance(name, k.table());
        if (d < bestDistance) {
            best = k.table();
            bestDistance = d;
        }
    }
    return best;
}

size_t MethodKeys::editDistance(const std::string_view a, const std::string_view b) {
    return Orvel::String::editDistance(a, b);
}
