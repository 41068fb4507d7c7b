#pragma once

// The filter's observation model: each particle's weight is the product of
// independent per-sensor likelihoods, each of which can be switched off. The
// per-sensor formulas live with the sensor models; this component fixes which
// models are asked, in which order, with which part of the observation, and
// clears the step and turn accumulators once all particles are weighted.

#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEvaluation.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/motion/StepEvaluation.h"
#include "app/motion/TurnEvaluation.h"
#include "app/particles/MyObservation.h"
#include "app/particles/MyState.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/radio/WiFiEvaluation.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class MyEvaluation : public Orvel::ParticleFilterEvaluation<MyState, MyObservation> {
public:
    WiFiEvaluation wifiEval;
    BeaconEvaluation beaconEval;
    BarometerEvaluation barometerEval;
    StepEvaluation stepEval;
    TurnEvaluation turnEval;

    bool useWifi = true;
    bool useStep = true;
    bool useTurn = true;
    bool useBaro = true;
    bool useIB = true;

    MyEvaluation() = default;

    void setUsage(const bool useWifi, const bool useStep, const bool useTurn, const bool useBaro,
                  const bool useIB) {
        this->useWifi = useWifi;
        this->useStep = useStep;
        this->useTurn = useTurn;
        this->useBaro = useBaro;
        this->useIB = useIB;
    }

    // Assigns every particle's weight afresh and returns their sum. The step
    // and turn accumulators behind `obs.step` and `obs.turn` are set back to
    // zero afterwards, ready for the next update.
    double evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) override {
        // The scan and the beacon window are prepared once per update, not per particle.
        wifiEval.nextObservation(obs.wifi);
        if (useIB) beaconWindow = beaconEval.prepare(obs);
        positions.reset(particles.size());

        double sum = 0;
        for (Orvel::Particle<MyState>& p : particles) {
            // The WiFi and beacon scores depend on the position alone, which
            // many particles share: each is computed once per position and
            // update, and the factors are multiplied in the same order.
            const Scores& scores = scoresAt(p.state, obs);
            double weight = 1.0;
            if (useWifi) weight *= scores.wifi;
            if (useBaro && obs.barometer != nullptr)
                weight *= barometerEval.getProbability(p.state, obs.barometer);
            if (useIB) weight *= scores.beacon;
            if (useStep) weight *= stepEval.getProbability(p.state, obs.step);
            if (useTurn) weight *= turnEval.getProbability(p.state, obs.turn, true);
            p.weight = weight;
            sum += weight;
        }

        // Without an accumulator there is nothing to clear.
        if (obs.step != nullptr) obs.step->steps = 0;
        if (obs.turn != nullptr) {
            obs.turn->delta_heading = 0;
            obs.turn->delta_motion = 0;
        }

        return sum;
    }

private:
    struct Scores {
        double wifi;
        double beacon;
    };

    // The scores of the positions seen in one update, keyed by the exact bits
    // of the position: open addressing with linear probing in a table of at
    // least twice as many slots as there are particles, emptied by a new
    // generation number instead of a pass over the slots.
    class PositionTable {
    public:
        void reset(const size_t numParticles) {
            size_t size = 64;
            while (size < 2 * numParticles) size *= 2;
            if (slots.size() != size) {
                slots.assign(size, Slot{});
                generation = 0;
            }
            if (++generation == 0) {
                for (Slot& s : slots) s.generation = 0;
                generation = 1;
            }
        }

        // The slot of position p and whether it was filled before in this generation.
        std::pair<Scores*, bool> find(const Point3& p) {
            const uint32_t x = std::bit_cast<uint32_t>(p.x);
            const uint32_t y = std::bit_cast<uint32_t>(p.y);
            const uint32_t z = std::bit_cast<uint32_t>(p.z);
            uint64_t h = x * 0x9E3779B97F4A7C15ull;
            h ^= y * 0xC2B2AE3D27D4EB4Full + (h >> 29);
            h ^= z * 0x165667B19E3779F9ull + (h >> 31);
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
        if (!known) {
            if (useWifi) scores->wifi = wifiEval.getProbability(state, obs);
            if (useIB) scores->beacon = beaconEval.getProbability(state, beaconWindow);
        }
        return *scores;
    }

    BeaconEvaluation::Window beaconWindow;
    PositionTable positions;
};
