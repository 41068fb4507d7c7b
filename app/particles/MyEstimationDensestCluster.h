#pragma once

// The densest cluster of particles as the filter's estimate. Where the cloud
// has split into several clusters, their weighted mean lies between them,
// often in a wall or on no storey at all; this estimate stays with the
// heaviest cluster.
//
// How, in three passes over the particles (O(N), plus the occupied cells):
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
// default state has it. The weights need not be normalised.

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
#include <unordered_map>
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

        cells.clear();
        for (const Orvel::Particle<MyState>& p : particles) {
            Cell& cell = cells[cellOf(p.state.pCur)];
            cell.weight += p.weight;
            cell.wx += p.weight * p.state.pCur.x;
            cell.wy += p.weight * p.state.pCur.y;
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
        for (const Orvel::Particle<MyState>& p : particles) {
            if (p.weight == 0 || storeyOf(p.state.pCur.z) != best.storey) continue;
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

        for (const Orvel::Particle<MyState>& p : particles) {
            if (p.weight == 0 || !inBlock(cellOf(p.state.pCur), best)) continue;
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
        int storey;
        int64_t x;
        int64_t y;
        bool operator==(const Key&) const = default;
    };

    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
            h ^= static_cast<uint64_t>(k.storey) * 0x165667B19E3779F9ull + (h >> 31);
            return static_cast<std::size_t>(h ^ (h >> 32));
        }
    };

    // The weight of a cell's particles and its first moments in the plan.
    struct Cell {
        double weight = 0;
        double wx = 0;
        double wy = 0;
    };

    double radius_cm;
    std::vector<float> storeyHeights_cm;

    // Kept between calls so that its buckets are reused.
    std::unordered_map<Key, Cell, KeyHash> cells;

    Key cellOf(const Point3& p) const {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            fail(__PRETTY_FUNCTION__, "a particle's position is not finite!");
        // Far beyond any building, and within what an int64_t holds.
        const auto index = [&](const float v) {
            return static_cast<int64_t>(std::clamp(std::floor(v / radius_cm), -1e15, 1e15));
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
        for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const auto it = cells.find(Key{centre.storey, centre.x + dx, centre.y + dy});
                if (it != cells.end()) f(it->second);
            }
        }
    }

    Key heaviestBlock() const {
        Key best{};
        double bestWeight = -1;
        for (const auto& [key, cell] : cells) {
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
