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
#include "app/observation/MyObservation.h"
#include "app/particles/MyState.h"
#include "app/particles/SensorModel.h"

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

struct Site;
class BarometerEvaluation;
class BeaconEvaluation;
class StepEvaluation;
class TurnEvaluation;
class WiFiEvaluation;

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
    static Models definedModels(const Site& site);
    static Models definedModels(const Site& site, float barometerSigma_hPa, bool useWifi = true,
                                bool useBaro = true, bool useIB = true);

    // The first model of type M in `models`, or null.
    template <class M>
    static M* find(const Models& models) {
        for (const std::unique_ptr<SensorModel>& m : models)
            if (auto* found = dynamic_cast<M*>(m.get())) return found;
        return nullptr;
    }

    // The defined models of the loaded site.
    MyEvaluation();

    explicit MyEvaluation(Models models) : models(std::move(models)) {}

    // Leaves out the defined models that are switched off; the others keep
    // their places. Switching a model back on takes a new evaluation.
    void setUsage(bool useWifi, bool useStep, bool useTurn, bool useBaro, bool useIB);

    // Adds a model at the end of the list: its score is multiplied last.
    void add(std::unique_ptr<SensorModel> model) { models.push_back(std::move(model)); }

    // Adds the heading model with this sigma and building azimuth.
    void setHeading(double sigma_deg, double buildingAzimuth_deg);

    // The first model of type M in the list, or null.
    template <class M>
    M* find() const {
        return find<M>(models);
    }

    const Models& getModels() const { return models; }

    // The defined evaluation's members by their names, kept for its API: a
    // defined model's evaluation in the list (null when it is left out) and
    // whether the list asks it. New code finds a model with find<M>().
    WiFiEvaluation* wifiEval() const;
    BeaconEvaluation* beaconEval() const;
    BarometerEvaluation* barometerEval() const;
    StepEvaluation* stepEval() const;
    TurnEvaluation* turnEval() const;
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
    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override;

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
    const double* scoresAt(const MyState& state, const MyObservation& obs);

    void score(double* scores, const MyState& state, const MyObservation& obs) const;

    // The product of the models' scores, in the order of the list.
    double weightOf(const MyState& state, const double* byPosition, const MyObservation& obs) const;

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

    double weighOnThreads(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs);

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
                            double sum);
};
