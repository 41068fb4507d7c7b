#pragma once

// The filter's observation model: each particle's weight is the product of
// independent per-sensor likelihoods, each of which can be switched off. The
// heading model is off unless asked for; the others are on. The
// per-sensor formulas live with the sensor models; this component fixes which
// models are asked, in which order, with which part of the observation, and
// clears the step and turn accumulators once all particles are weighted.
//
// A weight sum of 0, NaN or infinity cannot be normalised and ends the
// update. For its message the evaluation then finds out which model made
// every weight zero or NaN (weightSumFault); on a usable sum that costs one
// comparison per update.
//
// On more than one thread (setParallel) the update is weighed in two passes
// after the positions are hashed: the distinct positions are found and their
// WiFi, beacon and fingerprint scores computed, in parts of the position hash
// on the threads, and then every particle's weight; the sum is formed
// afterwards in particle order. Every weight and the sum come out bit for bit
// as on one thread.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "Orvel/os/Parallel.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/motion/HeadingEvaluation.h"
#include "app/motion/StepEvaluation.h"
#include "app/motion/TurnEvaluation.h"
#include "app/particles/MyObservation.h"
#include "app/particles/MyState.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/radio/WiFiEvaluation.h"
#include "app/radio/fingerprints/FingerprintEvaluation.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class MyEvaluation : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    WiFiEvaluation wifiEval;
    BeaconEvaluation beaconEval;
    BarometerEvaluation barometerEval;
    StepEvaluation stepEval;
    TurnEvaluation turnEval;
    HeadingEvaluation headingEval;
    FingerprintEvaluation fingerprintEval;

    bool useWifi = true;
    bool useStep = true;
    bool useTurn = true;
    bool useBaro = true;
    bool useIB = true;
    // Scores each particle's heading against the latest orientation record's
    // azimuth, once there is one.
    bool useHeading = false;
    // Scores each position against the fingerprints matched to the last scan.
    bool useFingerprints = false;

    // The sensor models, in the order their scores are multiplied.
    enum class Model { WiFi, Barometer, Beacon, Step, Turn, Heading, Fingerprint };

    static const char* nameOf(const Model m) {
        switch (m) {
        case Model::WiFi:
            return "WiFi";
        case Model::Barometer:
            return "barometer";
        case Model::Beacon:
            return "beacon";
        case Model::Step:
            return "step";
        case Model::Turn:
            return "turn";
        case Model::Heading:
            return "heading";
        case Model::Fingerprint:
            return "fingerprint";
        }
        return "?";
    }

    // Why the weight sum of an evaluation was 0, NaN or infinite.
    struct WeightSumFault {
        double sum = 0;
        // The model to blame: the first one that scored every particle 0 or
        // NaN, else the first one that scored any particle NaN; empty when
        // the product of scores that are all positive underflows or overflows.
        std::optional<Model> model;
        // What happened, as a sentence without the record.
        std::string what;
    };

    MyEvaluation() = default;

    void setUsage(const bool useWifi, const bool useStep, const bool useTurn, const bool useBaro,
                  const bool useIB) {
        this->useWifi = useWifi;
        this->useStep = useStep;
        this->useTurn = useTurn;
        this->useBaro = useBaro;
        this->useIB = useIB;
    }

    // Weighs on the threads of `parallel` (null: on the caller's thread),
    // which must outlive the evaluation.
    void setParallel(const Orvel::Parallel* parallel) { this->parallel = parallel; }

    // Switches the heading model on with this sigma and building azimuth.
    void setHeading(const double sigma_deg, const double buildingAzimuth_deg) {
        headingEval = HeadingEvaluation(sigma_deg, buildingAzimuth_deg);
        useHeading = true;
    }

    // Assigns every particle's weight afresh and returns their sum. The step
    // and turn accumulators behind `obs.step` and `obs.turn` are set back to
    // zero afterwards, ready for the next update.
    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        // The scan and the beacon window are prepared once per update, not per particle.
        wifiEval.nextObservation(obs.wifi);
        if (useIB) beaconWindow = beaconEval.prepare(obs);
        if (useFingerprints) fingerprintEval.nextObservation(obs.wifi);
        positions.reset(particles.size());
        const bool scoreHeading = useHeading && obs.orientation.present;
        const double heading_rad = scoreHeading ? headingEval.planHeading_rad(obs.orientation) : 0.0;

        double sum = 0;
        if (parallel != nullptr && parallel->threads() > 1) {
            sum = weighOnThreads(particles, obs, scoreHeading, heading_rad);
        } else {
            for (Orvel::Particle<MyState>& p : particles) {
                // The WiFi and beacon scores depend on the position alone, which
                // many particles share: each is computed once per position and
                // update.
                p.weight = weightOf(p.state, scoresAt(p.state, obs), obs, scoreHeading, heading_rad);
                sum += p.weight;
            }
        }

        // Diagnosed before the accumulators are cleared, on the observation as scored.
        if (!(sum > 0) || std::isinf(sum)) {
            fault = diagnose(particles, obs, sum);
        } else {
            fault.reset();
        }

        // Without an accumulator there is nothing to clear.
        if (obs.step != nullptr) obs.step->steps = 0;
        if (obs.turn != nullptr) {
            obs.turn->delta_heading = 0;
            obs.turn->delta_motion = 0;
        }

        return sum;
    }

    // The fault of the last evaluation; null when its sum could be normalised.
    const WeightSumFault* weightSumFault() const { return fault ? &*fault : nullptr; }

private:
    struct Scores {
        double wifi;
        double beacon;
        double fingerprint;
    };

    // The scores of the positions seen in one update, keyed by the exact bits
    // of the position: open addressing with linear probing in a table of at
    // least twice as many slots as there are particles, emptied by a new
    // generation number instead of a pass over the slots.
    class PositionTable {
    public:
        // Room for the positions of numParticles particles; a table never
        // shrinks, as the parts of the threaded evaluation change in size
        // from update to update.
        void reset(const size_t numParticles) {
            size_t size = 64;
            while (size < 2 * numParticles) size *= 2;
            if (slots.size() < size) {
                slots.assign(size, Slot{});
                generation = 0;
            }
            if (++generation == 0) {
                for (Slot& s : slots) s.generation = 0;
                generation = 1;
            }
        }

        static uint64_t hashOf(const Point3& p) {
            uint64_t h = std::bit_cast<uint32_t>(p.x) * 0x9E3779B97F4A7C15ull;
            h ^= std::bit_cast<uint32_t>(p.y) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
            h ^= std::bit_cast<uint32_t>(p.z) * 0x165667B19E3779F9ull + (h >> 31);
            return h;
        }

        // The slot of position p and whether it was filled before in this generation.
        std::pair<Scores*, bool> find(const Point3& p) { return find(p, hashOf(p)); }

        // find(p) for h = hashOf(p).
        std::pair<Scores*, bool> find(const Point3& p, const uint64_t h) {
            const uint32_t x = std::bit_cast<uint32_t>(p.x);
            const uint32_t y = std::bit_cast<uint32_t>(p.y);
            const uint32_t z = std::bit_cast<uint32_t>(p.z);
            const size_t mask = slots.size() - 1;
            for (size_t i = (h ^ (h >> 32)) & mask;; i = (i + 1) & mask) {
                Slot& s = slots[i];
                if (s.generation != generation) {
                    s = Slot{generation, x, y, z, Scores{}};
                    return {&s.scores, false};
                }
                if (s.x == x && s.y == y && s.z == z) return {&s.scores, true};
            }
        }

    private:
        struct Slot {
            uint32_t generation = 0;
            uint32_t x = 0, y = 0, z = 0;
            Scores scores{};
        };
        std::vector<Slot> slots;
        uint32_t generation = 0;
    };

    const Scores& scoresAt(const MyState& state, const MyObservation& obs) {
        const auto [scores, known] = positions.find(state.pCur);
        if (!known) score(*scores, state, obs);
        return *scores;
    }

    void score(Scores& scores, const MyState& state, const MyObservation& obs) const {
        if (useWifi) scores.wifi = wifiEval.getProbability(state, obs);
        if (useIB) scores.beacon = beaconEval.getProbability(state, beaconWindow);
        if (useFingerprints)
            scores.fingerprint = fingerprintEval.getProbability(state.pCur, obs.latestSensorDataTS);
    }

    // The product of the models' scores, in the order of Model.
    double weightOf(const MyState& state, const Scores& scores, const MyObservation& obs,
                    const bool scoreHeading, const double heading_rad) const {
        double weight = 1.0;
        if (useWifi) weight *= scores.wifi;
        if (useBaro && obs.barometer != nullptr) weight *= barometerEval.getProbability(state, obs.barometer);
        if (useIB) weight *= scores.beacon;
        if (useStep) weight *= stepEval.getProbability(state, obs.step);
        if (useTurn) weight *= turnEval.getProbability(state, obs.turn, true);
        if (scoreHeading) weight *= headingEval.getProbability(state, heading_rad);
        if (useFingerprints) weight *= scores.fingerprint;
        return weight;
    }

    // Weighing a particle takes some hundred nanoseconds (the barometer's
    // and the heading's exp, log and cos): ranges of fewer would cost more to
    // hand out than they save, and ranges of more would leave threads idle
    // at a few thousand particles.
    static constexpr size_t PARTICLES_PER_RANGE = 256;

    // The distinct positions are found in PARTS parts of the position hash,
    // each part a table of its own searched on one thread in particle
    // order; a position lies in one part only, so it is still scored once,
    // and its scores do not depend on which particle found it first.
    static constexpr size_t PARTS = 64;
    static size_t partOf(const uint64_t hash) { return static_cast<size_t>(hash >> 58); }

    double weighOnThreads(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs,
                          const bool scoreHeading, const double heading_rad) {
        const size_t n = particles.size();
        scoresOf.resize(n);
        hashes.resize(n);
        parallel->forRanges(n, PARTICLES_PER_RANGE, [&](const size_t begin, const size_t end, unsigned) {
            for (size_t i = begin; i < end; ++i) hashes[i] = PositionTable::hashOf(particles[i].state.pCur);
        });
        // The particles of each part, in particle order.
        partStart.assign(PARTS + 1, 0);
        for (size_t i = 0; i < n; ++i) ++partStart[partOf(hashes[i]) + 1];
        for (size_t k = 0; k < PARTS; ++k) partStart[k + 1] += partStart[k];
        partFill.assign(partStart.begin(), partStart.end() - 1);
        byPart.resize(n);
        for (size_t i = 0; i < n; ++i) byPart[partFill[partOf(hashes[i])]++] = i;
        parts.resize(PARTS);
        wifiEval.prepare();
        // A part's new positions are scored by the thread that found them:
        // the parts' sizes follow the hash, not the particles' places, so
        // they share the scoring out evenly, and the threads need not meet
        // once more before the scores are complete.
        parallel->forRanges(PARTS, 1, [&](const size_t begin, const size_t end, unsigned) {
            for (size_t k = begin; k < end; ++k) {
                parts[k].reset(partStart[k + 1] - partStart[k]);
                for (size_t j = partStart[k]; j < partStart[k + 1]; ++j) {
                    const size_t i = byPart[j];
                    const MyState& state = particles[i].state;
                    const auto [scores, known] = parts[k].find(state.pCur, hashes[i]);
                    scoresOf[i] = scores;
                    if (!known) score(*scores, state, obs);
                }
            }
        });
        parallel->forRanges(n, PARTICLES_PER_RANGE, [&](const size_t begin, const size_t end, unsigned) {
            for (size_t i = begin; i < end; ++i) {
                Orvel::Particle<MyState>& p = particles[i];
                p.weight = weightOf(p.state, *scoresOf[i], obs, scoreHeading, heading_rad);
            }
        });
        double sum = 0;
        for (const Orvel::Particle<MyState>& p : particles) sum += p.weight;
        return sum;
    }

    BeaconEvaluation::Window beaconWindow;
    PositionTable positions;
    const Orvel::Parallel* parallel = nullptr;
    // Per particle the slot of its position: the passes on threads.
    std::vector<Scores*> scoresOf;
    // Per particle its position's hash; the parts' tables, and where each
    // part's particles start in byPart.
    std::vector<uint64_t> hashes;
    std::vector<PositionTable> parts;
    std::vector<size_t> partStart;
    std::vector<size_t> partFill;
    std::vector<size_t> byPart;
    std::optional<WeightSumFault> fault;

    // How one model scored the particles of a failed evaluation.
    struct Tally {
        Model model;
        size_t zero = 0;
        size_t nan = 0;
        double smallest = std::numeric_limits<double>::infinity();
        double largest = 0;
    };

    // The scores of every model in use, particle by particle, as the
    // evaluation multiplied them; only called when the sum is unusable.
    WeightSumFault diagnose(const std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs,
                            const double sum) {
        std::vector<Tally> tallies;
        if (useWifi) tallies.push_back({Model::WiFi});
        if (useBaro && obs.barometer != nullptr) tallies.push_back({Model::Barometer});
        if (useIB) tallies.push_back({Model::Beacon});
        if (useStep) tallies.push_back({Model::Step});
        if (useTurn) tallies.push_back({Model::Turn});
        if (useHeading && obs.orientation.present) tallies.push_back({Model::Heading});
        if (useFingerprints) tallies.push_back({Model::Fingerprint});
        for (const Orvel::Particle<MyState>& p : particles) {
            for (Tally& t : tallies) {
                const double score = scoreOf(t.model, p.state, obs);
                if (std::isnan(score)) {
                    ++t.nan;
                } else {
                    if (score == 0) ++t.zero;
                    if (score < t.smallest) t.smallest = score;
                    if (score > t.largest) t.largest = score;
                }
            }
        }

        WeightSumFault f;
        f.sum = sum;
        const size_t n = particles.size();
        if (n == 0) {
            f.what = "there are no particles";
            return f;
        }
        for (const Tally& t : tallies) {
            if (t.zero + t.nan != n) continue;
            f.model = t.model;
            const std::string how = t.nan == 0    ? "0"
                                    : t.zero == 0 ? "NaN"
                                                  : "0 or NaN (" + std::to_string(t.zero) + " zero, " +
                                                        std::to_string(t.nan) + " NaN)";
            f.what = std::string("the ") + nameOf(t.model) + " model scored every one of the " +
                     std::to_string(n) + " particles " + how + describe(t.model, obs);
            return f;
        }
        for (const Tally& t : tallies) {
            if (t.nan == 0) continue;
            f.model = t.model;
            f.what = std::string("the ") + nameOf(t.model) + " model scored " + std::to_string(t.nan) +
                     " of the " + std::to_string(n) + " particles NaN" + describe(t.model, obs);
            return f;
        }
        std::ostringstream scores;
        for (const Tally& t : tallies)
            scores << (&t == &tallies.front() ? "" : ", ") << nameOf(t.model) << " " << t.smallest << " to "
                   << t.largest;
        f.what = std::string(std::isinf(sum) ? "the weights add up to more than a double holds"
                                             : "no single model scored every particle 0, but the product of "
                                               "their scores underflows to 0 for every particle") +
                 " (scores: " + scores.str() + ")";
        return f;
    }

    // The WiFi and beacon scores come from this update's table of positions.
    double scoreOf(const Model m, const MyState& state, const MyObservation& obs) {
        switch (m) {
        case Model::WiFi:
            return scoresAt(state, obs).wifi;
        case Model::Barometer:
            return barometerEval.getProbability(state, obs.barometer);
        case Model::Beacon:
            return scoresAt(state, obs).beacon;
        case Model::Step:
            return stepEval.getProbability(state, obs.step);
        case Model::Turn:
            return turnEval.getProbability(state, obs.turn, true);
        case Model::Heading:
            return headingEval.getProbability(state, obs.orientation);
        case Model::Fingerprint:
            return scoresAt(state, obs).fingerprint;
        }
        return 1.0;
    }

    // What the model scored, as a clause for the message.
    std::string describe(const Model m, const MyObservation& obs) const {
        std::ostringstream out;
        switch (m) {
        case Model::WiFi:
            out << " (its scan holds " << wifiEval.obs.entries.size() << " surveyed access points)";
            break;
        case Model::Barometer:
            out << " (observed pressure change " << obs.barometer->hpa << " hPa, sigma "
                << BarometerEvaluation::barometerSigma << " hPa)";
            break;
        case Model::Beacon:
            out << " (its window holds " << obs.beacons.entries.size() << " sightings)";
            break;
        case Model::Heading:
            out << " (observed azimuth " << obs.orientation.values[0]
                << " degrees, that is a plan heading of "
                << headingEval.planHeading_rad(obs.orientation) * 180.0 / std::numbers::pi
                << " degrees; sigma " << headingEval.getSigma_deg() << " degrees)";
            break;
        case Model::Fingerprint:
            out << " (" << fingerprintEval.matches().size() << " fingerprints matched the last scan)";
            break;
        case Model::Step:
        case Model::Turn:
            break;
        }
        return out.str();
    }
};
