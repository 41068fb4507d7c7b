#pragma once

// The densest cluster of particles as the filter's estimate. Where the cloud
// has split into several clusters, their weighted mean lies between them,
// often in a wall or on no storey at all; this estimate stays with the
// heaviest cluster.
//
// How, in a few passes over the particles (O(N), plus the occupied cells):
// 1. Each particle counts to the storey whose floor height is nearest to its
//    height (the lower one on a tie) and to a square cell of the plan whose
//    side is the cluster radius r.
// 2. Every occupied cell is scored by the weight of its 3 × 3 block of cells
//    on its storey. Every particle within r of any point of a cell lies in
//    that cell's block, so the heaviest block holds the heaviest cluster of
//    radius r. On equal scores the lowest storey wins, then the lowest cell
//    row (y), then the lowest cell column (x), in whatever order the cells
//    are visited.
// 3. The cluster's centre is the weighted mean of the winning block's
//    particles; the estimate is the weighted mean of the particles on its
//    storey within r of that centre in the plan. Should none lie that close
//    (the block's weight sits in its corners), the block's mean is the estimate.
//
// As with the weighted-average estimator, the estimate averages what MyState's
// arithmetic averages (position and pressure value) and leaves the rest as a
// default state has it. The weights must not be negative; they need not be
// normalised.

#include "Orvel/Exception.h"
#include "Orvel/math/filter/particles/Particle.h"
#include "Orvel/math/filter/particles/ParticleFilterEstimation.h"
#include "app/particles/MyState.h"
#include "positioning/Assertions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class MyEstimationDensestCluster : public Orvel::ParticleFilterEstimation<MyState> {
public:
    // `clusterRadius_m` must be positive and finite; `storeyHeights_cm` names
    // the floor height of every storey, at least one.
    MyEstimationDensestCluster(const double clusterRadius_m, std::vector<float> storeyHeights_cm)
        : radius_cm(clusterRadius_m * 100.0), storeyHeights_cm(std::move(storeyHeights_cm)) {
        Assert::isTrue(clusterRadius_m > 0 && std::isfinite(clusterRadius_m),
                       "the cluster radius must be a positive number of metres");
        Assert::isFalse(this->storeyHeights_cm.empty(),
                        "the densest-cluster estimate needs the storey heights");
    }

    MyState estimate(std::vector<Orvel::Particle<MyState>>& particles) override {
        double weightSum = 0;
        for (const Orvel::Particle<MyState>& p : particles) weightSum += p.weight;
        if (std::isnan(weightSum)) fail(__PRETTY_FUNCTION__, "the sum of particle weights is NaN!");
        if (weightSum == 0) fail(__PRETTY_FUNCTION__, "the sum of particle weights is null!");
        if (std::isinf(weightSum)) fail(__PRETTY_FUNCTION__, "the sum of particle weights is infinite!");

        cells.reset(particles.size());
        particleCells.resize(particles.size());
        for (std::size_t i = 0; i < particles.size(); ++i) {
            const Point3& pos = particles[i].state.pCur;
            const double w = particles[i].weight;
            particleCells[i] = cellOf(pos);
            Cell& cell = cells.at(particleCells[i]);
            cell.weight += w;
            cell.wx += w * pos.x;
            cell.wy += w * pos.y;
        }

        const Key best = heaviestBlock();
        Cell block;
        forBlock(best, [&](const Cell& c) {
            block.weight += c.weight;
            block.wx += c.wx;
            block.wy += c.wy;
        });
        const double cx = block.wx / block.weight;
        const double cy = block.wy / block.weight;

        MyState est;
        double sum = 0;
        for (std::size_t i = 0; i < particles.size(); ++i) {
            const Orvel::Particle<MyState>& p = particles[i];
            if (p.weight == 0 || particleCells[i].storey != best.storey) continue;
            const double dx = p.state.pCur.x - cx;
            const double dy = p.state.pCur.y - cy;
            if (dx * dx + dy * dy > radius_cm * radius_cm) continue;
            est += p.state * p.weight;
            sum += p.weight;
        }
        if (sum > 0) {
            est /= sum;
            return est;
        }

        for (std::size_t i = 0; i < particles.size(); ++i) {
            const Orvel::Particle<MyState>& p = particles[i];
            if (p.weight == 0 || !inBlock(particleCells[i], best)) continue;
            est += p.state * p.weight;
            sum += p.weight;
        }
        est /= sum;
        return est;
    }

    // The storey whose floor height is nearest to z_cm; the lower one on a tie.
    int storeyOf(const float z_cm) const {
        int best = 0;
        for (std::size_t i = 1; i < storeyHeights_cm.size(); ++i) {
            if (std::fabs(z_cm - storeyHeights_cm[i]) < std::fabs(z_cm - storeyHeights_cm[best]))
                best = static_cast<int>(i);
        }
        return best;
    }

private:
    struct Key {
        int32_t storey;
        int32_t x;
        int32_t y;
        bool operator==(const Key&) const = default;
    };

    // The weight of a cell's particles and its first moments in the plan.
    struct Cell {
        double weight = 0;
        double wx = 0;
        double wy = 0;
    };

    // The occupied cells of one estimate: open addressing with linear
    // probing in at least twice as many slots as cells, emptied by a new
    // generation number instead of a pass over the slots. A node-based map
    // costs several times as much per particle.
    class CellTable {
    public:
        // Empties the table for an estimate over n particles.
        void reset(const std::size_t n) {
            cells.clear();
            cells.reserve(n);
            keys.clear();
            if (slots.empty()) slots.resize(1024);
            nextGeneration();
        }

        // The cell of `key`, empty when first asked for.
        Cell& at(const Key& key) {
            if (2 * (keys.size() + 1) > slots.size()) grow();
            Slot& slot = slots[probe(key)];
            if (slot.generation != generation) {
                slot = Slot{generation, key, static_cast<uint32_t>(cells.size())};
                cells.emplace_back();
                keys.push_back(key);
            }
            return cells[slot.index];
        }

        const Cell* find(const Key& key) const {
            const Slot& slot = slots[probe(key)];
            return slot.generation == generation ? &cells[slot.index] : nullptr;
        }

        // The occupied cells in the order they were first asked for.
        const std::vector<Key>& occupied() const { return keys; }

    private:
        struct Slot {
            uint32_t generation = 0;
            Key key{};
            uint32_t index = 0;
        };
        std::vector<Slot> slots;
        std::vector<Cell> cells;
        std::vector<Key> keys;
        uint32_t generation = 0;

        void nextGeneration() {
            if (++generation == 0) {
                for (Slot& s : slots) s.generation = 0;
                generation = 1;
            }
        }

        // The slot holding `key`, or the empty one where it would go.
        std::size_t probe(const Key& key) const {
            // Neighbouring cells differ in few low bits: the finaliser of SplitMix64 spreads them.
            uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(key.x)) * 0x9E3779B97F4A7C15ull ^
                         static_cast<uint64_t>(static_cast<uint32_t>(key.y)) * 0xC2B2AE3D27D4EB4Full ^
                         static_cast<uint64_t>(static_cast<uint32_t>(key.storey)) * 0x165667B19E3779F9ull;
            h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
            h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
            const std::size_t mask = slots.size() - 1;
            for (std::size_t i = (h ^ (h >> 31)) & mask;; i = (i + 1) & mask) {
                const Slot& s = slots[i];
                if (s.generation != generation || s.key == key) return i;
            }
        }

        void grow() {
            slots.assign(2 * slots.size(), Slot{});
            generation = 1;
            for (uint32_t i = 0; i < keys.size(); ++i) slots[probe(keys[i])] = Slot{generation, keys[i], i};
        }
    };

    double radius_cm;
    std::vector<float> storeyHeights_cm;

    // Kept between calls so that their storage is reused.
    CellTable cells;
    std::vector<Key> particleCells;

    Key cellOf(const Point3& p) const {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            fail(__PRETTY_FUNCTION__, "a particle's position is not finite!");
        // Far beyond any building, and within what an int32_t holds.
        const auto index = [&](const float v) {
            return static_cast<int32_t>(std::clamp(std::floor(v / radius_cm), -1e9, 1e9));
        };
        return Key{storeyOf(p.z), index(p.x), index(p.y)};
    }

    static bool inBlock(const Key& k, const Key& centre) {
        return k.storey == centre.storey && k.x >= centre.x - 1 && k.x <= centre.x + 1 &&
               k.y >= centre.y - 1 && k.y <= centre.y + 1;
    }

    // Calls f with every occupied cell of the 3 × 3 block around `centre`, row by row.
    template <typename F>
    void forBlock(const Key& centre, F&& f) const {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                if (const Cell* c = cells.find(Key{centre.storey, centre.x + dx, centre.y + dy})) f(*c);
            }
        }
    }

    Key heaviestBlock() const {
        Key best{};
        double bestWeight = -1;
        for (const Key& key : cells.occupied()) {
            double weight = 0;
            forBlock(key, [&](const Cell& c) { weight += c.weight; });
            const bool before = std::tie(key.storey, key.y, key.x) < std::tie(best.storey, best.y, best.x);
            if (weight > bestWeight || (weight == bestWeight && before)) {
                best = key;
                bestWeight = weight;
            }
        }
        return best;
    }

    [[noreturn]] static void fail(const char* signature, const char* text) {
        throw Orvel::Exception(std::string("in:\t") + signature + "\nerror:\t" + text);
    }
};
