#pragma once

// The filter's observation model: each particle's weight is the product of
// the scores of an ordered list of sensor models (SensorModel), in the order
// of the list. The defined list is WiFi, barometer, beacon, step and turn;
// the method adds heading and fingerprint models after them. The models'
// formulas live with them; this component asks every model once per update
// to take the observation, shares the scores of the models that depend on
// the position alone among the particles at one position, and clears the
// step and turn accumulators once all particles are weighted.
//
// A weight sum of 0, NaN or infinity cannot be normalised and ends the
// update. For its message the evaluation then finds out which model made
// every weight zero or NaN (weightSumFault); on a usable sum that costs one
// comparison per update.
//
// On more than one thread (setParallel) the update is weighed in two passes
// after the positions are hashed: the distinct positions are found and their
// scores of the models by position computed, in parts of the position hash
// on the threads, and then every particle's weight; the sum is formed
// afterwards in particle order. Every weight and the sum come out bit for bit
// as on one thread.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "Orvel/os/Parallel.h"
#include "app/baro/BarometerModel.h"
#include "app/motion/HeadingModel.h"
#include "app/motion/StepModel.h"
#include "app/motion/TurnModel.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyState.h"
#include "app/particles/SensorModel.h"
#include "app/radio/BeaconModel.h"
#include "app/radio/WiFiModel.h"
#include "app/site/Site.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class MyEvaluation : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    using Models = std::vector<std::unique_ptr<SensorModel>>;

    // Why the weight sum of an evaluation was 0, NaN or infinite.
    struct WeightSumFault {
        double sum = 0;
        // The model to blame, one of the evaluation's: the first one that
        // scored every particle 0 or NaN, else the first one that scored any
        // particle NaN; null when the product of scores that are all
        // positive underflows or overflows.
        const SensorModel* model = nullptr;
        // What happened, as a sentence without the record.
        std::string what;
    };

    // The defined models of `site` that are switched on, in the order their
    // scores are multiplied: WiFi, barometer (sigma_hPa), beacon, step and turn.
    static Models definedModels(const Site& site,
                                const float barometerSigma_hPa = BarometerEvaluation::DEFINED_SIGMA_hPa,
                                const bool useWifi = true, const bool useBaro = true,
                                const bool useIB = true) {
        Models models;
        if (useWifi) models.push_back(std::make_unique<WiFiModel>(site));
        if (useBaro) models.push_back(std::make_unique<BarometerModel>(barometerSigma_hPa));
        if (useIB) models.push_back(std::make_unique<BeaconModel>(site));
        models.push_back(std::make_unique<StepModel>());
        models.push_back(std::make_unique<TurnModel>());
        return models;
    }

    // The first model of type M in `models`, or null.
    template <class M>
    static M* find(const Models& models) {
        for (const std::unique_ptr<SensorModel>& m : models)
            if (auto* found = dynamic_cast<M*>(m.get())) return found;
        return nullptr;
    }

    // The defined models of the loaded site.
    MyEvaluation() : MyEvaluation(definedModels(Site::current())) {}

    explicit MyEvaluation(Models models) : models(std::move(models)) {}

    // Leaves out the defined models that are switched off; the others keep
    // their places. Switching a model back on takes a new evaluation.
    void setUsage(const bool useWifi, const bool useStep, const bool useTurn, const bool useBaro,
                  const bool useIB) {
        std::erase_if(models, [&](const std::unique_ptr<SensorModel>& m) {
            const SensorModel* p = m.get();
            return (!useWifi && dynamic_cast<const WiFiModel*>(p)) ||
                   (!useStep && dynamic_cast<const StepModel*>(p)) ||
                   (!useTurn && dynamic_cast<const TurnModel*>(p)) ||
                   (!useBaro && dynamic_cast<const BarometerModel*>(p)) ||
                   (!useIB && dynamic_cast<const BeaconModel*>(p));
        });
    }

    // Adds a model at the end of the list: its score is multiplied last.
    void add(std::unique_ptr<SensorModel> model) { models.push_back(std::move(model)); }

    // Adds the heading model with this sigma and building azimuth.
    void setHeading(const double sigma_deg, const double buildingAzimuth_deg) {
        add(std::make_unique<HeadingModel>(sigma_deg, buildingAzimuth_deg));
    }

    // The first model of type M in the list, or null.
    template <class M>
    M* find() const {
        return find<M>(models);
    }

private:
    template <class M>
    auto* evaluationOf() const {
        M* m = find<M>();
        return m == nullptr ? nullptr : &m->evaluation;
    }

public:
    const Models& getModels() const { return models; }

    // The defined evaluation's members by their names, kept for its API: a
    // defined model's evaluation in the list (null when it is left out) and
    // whether the list asks it. New code finds a model with find<M>().
    WiFiEvaluation* wifiEval() const { return evaluationOf<WiFiModel>(); }
    BeaconEvaluation* beaconEval() const { return evaluationOf<BeaconModel>(); }
    BarometerEvaluation* barometerEval() const { return evaluationOf<BarometerModel>(); }
    StepEvaluation* stepEval() const { return evaluationOf<StepModel>(); }
    TurnEvaluation* turnEval() const { return evaluationOf<TurnModel>(); }
    bool useWifi() const { return wifiEval() != nullptr; }
    bool useIB() const { return beaconEval() != nullptr; }
    bool useBaro() const { return barometerEval() != nullptr; }
    bool useStep() const { return stepEval() != nullptr; }
    bool useTurn() const { return turnEval() != nullptr; }

    // Weighs on the threads of `parallel` (null: on the caller's thread),
    // which must outlive the evaluation.
    void setParallel(const Orvel::Parallel* parallel) { this->parallel = parallel; }

    // Assigns every particle's weight afresh and returns their sum. The step
    // and turn accumulators behind `obs.step` and `obs.turn` are set back to
    // zero afterwards, ready for the next update.
    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        // Every model takes the observation once per update, not per particle.
        active.clear();
        numByPosition = 0;
        for (const std::unique_ptr<SensorModel>& m : models) {
            if (!m->prepare(obs)) continue;
            const bool byPosition = m->byPosition();
            active.push_back(Active{m.get(), byPosition});
            if (byPosition) ++numByPosition;
        }
        positions.reset(particles.size());
        positionScores.resize(particles.size() * numByPosition);

        double sum = 0;
        if (parallel != nullptr && parallel->threads() > 1) {
            sum = weighOnThreads(particles, obs);
        } else {
            for (Orvel::Particle<MyState>& p : particles) {
                p.weight = weightOf(p.state, scoresAt(p.state, obs), obs);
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
    // The positions seen in one update, keyed by the exact bits of the
    // position, each numbered in the order it was first found: open
    // addressing with linear probing in a table of at least twice as many
    // slots as there are particles, emptied by a new generation number
    // instead of a pass over the slots.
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
            filled = 0;
        }

        static uint64_t hashOf(const Point3& p) {
            uint64_t h = std::bit_cast<uint32_t>(p.x) * 0x9E3779B97F4A7C15ull;
            h ^= std::bit_cast<uint32_t>(p.y) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
            h ^= std::bit_cast<uint32_t>(p.z) * 0x165667B19E3779F9ull + (h >> 31);
            return h;
        }

        // The number of position p and whether it was found before in this generation.
        std::pair<size_t, bool> find(const Point3& p) { return find(p, hashOf(p)); }

        // find(p) for h = hashOf(p).
        std::pair<size_t, bool> find(const Point3& p, const uint64_t h) {
            const uint32_t x = std::bit_cast<uint32_t>(p.x);
            const uint32_t y = std::bit_cast<uint32_t>(p.y);
            const uint32_t z = std::bit_cast<uint32_t>(p.z);
            const size_t mask = slots.size() - 1;
            for (size_t i = (h ^ (h >> 32)) & mask;; i = (i + 1) & mask) {
                Slot& s = slots[i];
                if (s.generation != generation) {
                    s = Slot{generation, x, y, z, static_cast<uint32_t>(filled++)};
                    return {s.number, false};
                }
                if (s.x == x && s.y == y && s.z == z) return {s.number, true};
            }
        }

    private:
        struct Slot {
            uint32_t generation = 0;
            uint32_t x = 0, y = 0, z = 0;
            uint32_t number = 0;
        };
        std::vector<Slot> slots;
        uint32_t generation = 0;
        size_t filled = 0;
    };

    // A model taking part in the current update.
    struct Active {
        SensorModel* model;
        bool byPosition;
    };

    // The scores of the models by position at the position numbered `number`
    // of a table whose scores start at `first`.
    double* scoresOf(const size_t first, const size_t number) {
        return positionScores.data() + (first + number) * numByPosition;
    }

    // The scores by position at the state's position, scored on its first sighting.
    const double* scoresAt(const MyState& state, const MyObservation& obs) {
        const auto [number, known] = positions.find(state.pCur);
        double* scores = scoresOf(0, number);
        if (!known) score(scores, state, obs);
        return scores;
    }

    void score(double* scores, const MyState& state, const MyObservation& obs) const {
        for (const Active& a : active)
            if (a.byPosition) *scores++ = a.model->score(state, obs);
    }

    // The product of the models' scores, in the order of the list.
    double weightOf(const MyState& state, const double* byPosition, const MyObservation& obs) const {
        double weight = 1.0;
        for (const Active& a : active) weight *= a.byPosition ? *byPosition++ : a.model->score(state, obs);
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

    double weighOnThreads(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) {
        const size_t n = particles.size();
        scoresOfParticle.resize(n);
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
        // A part's new positions are scored by the thread that found them:
        // the parts' sizes follow the hash, not the particles' places, so
        // they share the scoring out evenly, and the threads need not meet
        // once more before the scores are complete. A part has no more
        // positions than particles: its scores start where its particles do.
        parallel->forRanges(PARTS, 1, [&](const size_t begin, const size_t end, unsigned) {
            for (size_t k = begin; k < end; ++k) {
                parts[k].reset(partStart[k + 1] - partStart[k]);
                for (size_t j = partStart[k]; j < partStart[k + 1]; ++j) {
                    const size_t i = byPart[j];
                    const MyState& state = particles[i].state;
                    const auto [number, known] = parts[k].find(state.pCur, hashes[i]);
                    double* scores = scoresOf(partStart[k], number);
                    scoresOfParticle[i] = scores;
                    if (!known) score(scores, state, obs);
                }
            }
        });
        parallel->forRanges(n, PARTICLES_PER_RANGE, [&](const size_t begin, const size_t end, unsigned) {
            for (size_t i = begin; i < end; ++i) {
                Orvel::Particle<MyState>& p = particles[i];
                p.weight = weightOf(p.state, scoresOfParticle[i], obs);
            }
        });
        double sum = 0;
        for (const Orvel::Particle<MyState>& p : particles) sum += p.weight;
        return sum;
    }

    Models models;
    // The models taking part in the current update, and how many of them by position.
    std::vector<Active> active;
    size_t numByPosition = 0;
    // numByPosition scores per position, for as many positions as particles.
    std::vector<double> positionScores;
    PositionTable positions;
    const Orvel::Parallel* parallel = nullptr;
    // Per particle its position's scores: the passes on threads.
    std::vector<const double*> scoresOfParticle;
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
        const SensorModel* model;
        size_t zero = 0;
        size_t nan = 0;
        double smallest = std::numeric_limits<double>::infinity();
        double largest = 0;
    };

    // The scores of every model of the update, particle by particle, as the
    // evaluation multiplied them; only called when the sum is unusable. The
    // scores by position come from a table of positions filled afresh.
    WeightSumFault diagnose(const std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs,
                            const double sum) {
        std::vector<Tally> tallies;
        for (const Active& a : active) tallies.push_back({a.model});
        positions.reset(particles.size());
        for (const Orvel::Particle<MyState>& p : particles) {
            const double* byPosition = scoresAt(p.state, obs);
            for (size_t m = 0; m < active.size(); ++m) {
                Tally& t = tallies[m];
                const double score =
                    active[m].byPosition ? *byPosition++ : active[m].model->score(p.state, obs);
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
            f.what = std::string("the ") + t.model->name() + " model scored every one of the " +
                     std::to_string(n) + " particles " + how + t.model->describe(obs);
            return f;
        }
        for (const Tally& t : tallies) {
            if (t.nan == 0) continue;
            f.model = t.model;
            f.what = std::string("the ") + t.model->name() + " model scored " + std::to_string(t.nan) +
                     " of the " + std::to_string(n) + " particles NaN" + t.model->describe(obs);
            return f;
        }
        std::ostringstream scores;
        for (const Tally& t : tallies)
            scores << (&t == &tallies.front() ? "" : ", ") << t.model->name() << " " << t.smallest << " to "
                   << t.largest;
        f.what = std::string(std::isinf(sum) ? "the weights add up to more than a double holds"
                                             : "no single model scored every particle 0, but the product of "
                                               "their scores underflows to 0 for every particle") +
                 " (scores: " + scores.str() + ")";
        return f;
    }
};
