#pragma once

// The evaluation's walker. Each hop is drawn among the current node's
// neighbours, weighted by how well the direction from the walk's start node
// matches the requested heading and by the neighbour's importance to the fifth
// power. The walked distance and the heading change are scattered randomly
// first, so the particle cloud spreads.
//
// All random engines have fixed seeds. By default the engines of the scatter
// and of the restart heading are shared by every walker of the process (one
// set per node type), so a run is reproducible given the same sequence of
// calls; a walker with a seed of its own draws from engines of its own.
//
// A walk may instead draw everything from a stream of its own
// (Orvel::CounterStream, one per particle and update) with scratch of its
// own: such walks share nothing that changes and can run on many threads at
// once, each giving the same result on any thread.

#include "Orvel/math/random/Philox.h"
#include "Orvel/math/random/Seeds.h"
#include "positioning/Assertions.h"
#include "positioning/geo/Angle.h"
#include "positioning/geo/Heading.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalk.h"
#include "positioning/grid/walk/GridWalkHelper.h"
#include "positioning/grid/walk/GridWalkState.h"
#include "positioning/math/DrawList.h"
#include "positioning/math/distribution/Normal.h"
#include "positioning/math/distribution/Uniform.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

// How GridWalkSimpleControl scatters the control it is given. The defaults
// are the defined evaluation's walker.
struct GridWalkScatter {
    // The walk is distance_factor × N(1, distance_sigma) × the control's distance.
    float distance_factor = 2.0f;
    float distance_sigma = 0.5f;

    // The turn is the control's change × N(1, heading_change_sigma) +
    // N(0, heading_change_noise_rad). The relative scatter vanishes whenever
    // the control asks for no turn, so headings that have drifted apart never
    // meet again; the absolute one keeps every particle exploring headings,
    // which a heading likelihood can then sort out.
    float heading_change_sigma = 0.01f;
    float heading_change_noise_rad = 0.0f;

    // A step on a flight of stairs covers this share of the distance of a
    // step on the level: a hop between nodes of different heights counts
    // its length divided by it. Stairs are climbed in short steps, so a
    // walker scattered with the level's step length runs ahead on a flight.
    // In (0, 1]; 1 keeps the defined walk.
    float stair_step_ratio = 1.0f;

    // 0: the engines shared by every walker, with their fixed seeds. Any other
    // value: engines of this walker alone, hops included, seeded from it as
    // Orvel::Seeds describes.
    uint64_t seed = 0;
};

template <typename T>
class GridWalkSimpleControl : public GridWalk<T> {
public:
    // 10 degrees.
    static constexpr float HEADING_CHANGE_SIGMA = 0.17453292f;

    // Stream numbers of the engines for Orvel::Seeds.
    static constexpr uint32_t STREAM_DISTANCE = 1;
    static constexpr uint32_t STREAM_HEADING_CHANGE = 2;
    static constexpr uint32_t STREAM_RESTART_HEADING = 3;
    static constexpr uint32_t STREAM_HOPS = 4;
    static constexpr uint32_t STREAM_HEADING_NOISE = 5;

    GridWalkSimpleControl() : GridWalkSimpleControl(GridWalkScatter{}) {}

    // Factor and sigmas must be finite and not negative.
    explicit GridWalkSimpleControl(const GridWalkScatter& scatter)
        : gen(1234), headingChangeDist(0, HEADING_CHANGE_SIGMA), scatter(scatter) {
        for (const float v : {scatter.distance_factor, scatter.distance_sigma, scatter.heading_change_sigma,
                              scatter.heading_change_noise_rad}) {
            Assert::isTrue(std::isfinite(v) && v >= 0,
                           "the walker's factor and sigmas must be finite and >= 0");
        }
        Assert::isTrue(scatter.stair_step_ratio > 0 && scatter.stair_step_ratio <= 1,
                       "the walker's stair step ratio must be in (0, 1]");
        if (scatter.seed != 0) {
            own.emplace(scatter.seed);
            drawer.seed(Orvel::Seeds::minstd(scatter.seed, DrawList<T&>::FIXED_SEED, STREAM_HOPS));
        }
    }

    const GridWalkScatter& getScatter() const { return scatter; }

    // The walk of getDestination: the scattered control.
    struct Scattered {
        float walk_m;
        float change_rad;
    };

    // Walks on average distance_factor × distance_m (relative sigma
    // distance_sigma) and turns by headChange_rad (relative sigma
    // heading_change_sigma, plus the absolute noise if any).
    GridWalkState<T> getDestination(Grid<T>& grid, const GridWalkState<T>& start, const float distance_m,
                                    const float headChange_rad) override {
        const Scattered s = scatterControl(distance_m, headChange_rad);
        return walk(grid, start, s.walk_m, s.change_rad);
    }

    // Draws the scatter of one control as getDestination does. A heading
    // change beyond 0.9 of a full turn after the absolute noise is taken
    // modulo whole turns, as the replay takes the detected turns.
    Scattered scatterControl(const float distance_m, const float headChange_rad) {
        return scatterWith(engines(), distance_m, headChange_rad);
    }

    // The candidate list and weight cache of one walk at a time: one per
    // thread that walks with particle streams.
    class Scratch;

    // Reads the positions and importance of the grid's nodes, as the first
    // walk on it would; must precede walks with particle streams on `grid`.
    void prepare(const Grid<T>& grid) { nodePlans(grid); }

    // getDestination with every draw from `stream` (scatter, hops, restart
    // heading) and the scratch `scratch`: safe to call from several threads
    // at once with distinct streams and scratches, once prepare(grid) ran.
    GridWalkState<T> getDestination(Grid<T>& grid, const GridWalkState<T>& start, const float distance_m,
                                    const float headChange_rad, Orvel::CounterStream& stream,
                                    Scratch& scratch) const;

    // Hops until distance_m is reached, overshooting by up to one hop. When the
    // neighbourhood offers a probability mass below 0.1 the walk restarts from
    // the start node, at most five times; the fifth restart gives up the
    // requested heading for a random one. The accumulators of the result are NaN.
    // The positions and importance of the grid's nodes are read at the first
    // walk on the grid, which must not change afterwards.
    GridWalkState<T> walk(Grid<T>& grid, const GridWalkState<T>& start, const float distance_m,
                          const float headChange_rad) {
        return walkWith(grid, start, distance_m, headChange_rad, engines(), drawer, weights, nodePlans(grid));
    }

    // Weight of stepping onto `possible` for a walk that began at `start` and
    // heads `head`: 0 for the start node itself, 0.5 straight above or below
    // it, else a normal density (sigma 15 degrees) of the angle off the heading
    // times the importance to the fifth power.
    double getProbability(const T& start, const T& possible, const Heading head) const {
        const NodePlan s{start.x_cm, start.y_cm, 0};
        const NodePlan p{possible.x_cm, possible.y_cm, std::pow(possible.imp, 5)};
        return weight(s, p, start, possible, head.rad);
    }

private:
    // The random engines of the scatter and of the restart heading. The
    // fixed seeds and distributions are those of Distribution::Normal and
    // Distribution::Uniform, which the walker drew from before the scatter
    // could be set: the defaults draw the very same numbers. A normal
    // distribution scales a standard normal draw by the sigma of the call,
    // so another sigma scales the same draws.
    class Engines {
    public:
        explicit Engines(const uint64_t seed)
            : distanceGen(Orvel::Seeds::minstd(seed, 1234, STREAM_DISTANCE)),
              headingChangeGen(Orvel::Seeds::minstd(seed, 1234, STREAM_HEADING_CHANGE)),
              restartGen(Orvel::Seeds::minstd(seed, 1234, STREAM_RESTART_HEADING)),
              noiseGen(Orvel::Seeds::minstd(seed, 5678, STREAM_HEADING_NOISE)) {}

        // A sigma of 0 draws nothing.
        float distance(const float mean, const float sigma) {
            return draw(distanceDist, distanceGen, mean, sigma);
        }
        float headingChange(const float mean, const float sigma) {
            return draw(headingChangeDist, headingChangeGen, mean, sigma);
        }
        float headingNoise(const float mean, const float sigma) {
            return draw(noiseDist, noiseGen, mean, sigma);
        }
        float restartHeading() { return restartDist(restartGen); }
        T& hop(DrawList<T&>& d) { return d.get(); }

    private:
        using NormalDist = std::normal_distribution<float>;
        static float draw(NormalDist& dist, std::minstd_rand& gen, const float mean, const float sigma) {
            if (sigma == 0) return mean;
            return dist(gen, NormalDist::param_type(mean, sigma));
        }

        std::minstd_rand distanceGen;
        NormalDist distanceDist{1.0f, 0.5f};
        std::minstd_rand headingChangeGen;
        NormalDist headingChangeDist{1.0f, 0.01f};
        std::minstd_rand restartGen;
        std::uniform_real_distribution<float> restartDist{Angle::degToRad(0), Angle::degToRad(359)};
        std::minstd_rand noiseGen;
        NormalDist noiseDist{0.0f, 1.0f};
    };

    // The draws of one walk from a particle's stream. A normal of another
    // mean and sigma scales the stream's standard normal, as the engines
    // scale theirs; the restart heading is uniform on the engines' range of
    // 0 to 359 degrees.
    struct StreamDraws {
        Orvel::CounterStream& stream;

        float distance(const float mean, const float sigma) { return normal(mean, sigma); }
        float headingChange(const float mean, const float sigma) { return normal(mean, sigma); }
        float headingNoise(const float mean, const float sigma) { return normal(mean, sigma); }
        float restartHeading() {
            return static_cast<float>(stream.unit() * static_cast<double>(Angle::degToRad(359)));
        }
        T& hop(DrawList<T&>& d) { return d.pick(stream.unit()); }

        // A sigma of 0 draws nothing.
        float normal(const float mean, const float sigma) {
            if (sigma == 0) return mean;
            return static_cast<float>(mean + sigma * stream.normal());
        }
    };

    // One set per node type, as the function-local distributions were before.
    static Engines& sharedEngines() {
        static Engines shared(0);
        return shared;
    }

    Engines& engines() { return own ? *own : sharedEngines(); }

    // A node's plan position and importance to the fifth power, side by side
    // for every node of the grid: the walk reads its candidates from these
    // 16 bytes instead of their whole records, which keeps more of a
    // particle cloud's surroundings in the cache.
    struct NodePlan {
        float x_cm;
        float y_cm;
        double imp5;
    };

    // getProbability from the candidates' plans; the nodes' records are read
    // only for a candidate straight above or below the start. The steps are
    // those of GridWalkHelper::getHeading, Heading::getDiffHalfRAD and
    // Distribution::Normal<float>::getProbability(0, sigma, diff); only the
    // range check of the direction is left out, which atan2 always satisfies.
    double weight(const NodePlan& start, const NodePlan& possible, const T& startNode, const T& possibleNode,
                  const float head_rad) const {
        if (possible.x_cm == start.x_cm && possible.y_cm == start.y_cm) {
            return (possibleNode.z_cm == startNode.z_cm) ? 0.0 : 0.5;
        }
        Assert::isBetween(head_rad, 0.0f, Angle::TWO_PI_F, "r2 out of bounds");
        const float d =
            std::abs(directions.get(start.x_cm, start.y_cm, possible.x_cm, possible.y_cm) - head_rad);
        const float diff = (d <= Angle::PI) ? d : static_cast<float>(Angle::TWO_PI - d);
        // (diff - 0) / sigma is diff / sigma: diff is never negative.
        const float z = diff / sigma_rad;
        const float density = std::exp(static_cast<float>(-0.5 * z * z)) * densityNorm;
        return density * possible.imp5;
    }

    // The plans of the grid's nodes, imp^5 computed as getProbability
    // computes it, built at the first walk on a grid.
    const NodePlan* nodePlans(const Grid<T>& grid) {
        if (plansGrid != &grid || plans.size() != static_cast<size_t>(grid.getNumNodes())) {
            plans.clear();
            plans.reserve(static_cast<size_t>(grid.getNumNodes()));
            for (const T& n : grid) plans.push_back(NodePlan{n.x_cm, n.y_cm, std::pow(n.imp, 5)});
            plansGrid = &grid;
        }
        return plans.data();
    }

    // The plan direction between two nodes as GridWalkHelper::getHeading
    // gives it. atan2 sees only the two coordinate differences, so for
    // offsets of whole 20 cm raster steps a table holds the very values it
    // returns; any other offset is computed.
    class Directions {
    public:
        Directions()
            : rad(static_cast<size_t>(SIDE * SIDE), 0.0f), steps(static_cast<size_t>(2 * MAX_cm + 1), -1) {
            for (int ky = -REACH; ky <= REACH; ++ky) {
                for (int kx = -REACH; kx <= REACH; ++kx) {
                    if (kx == 0 && ky == 0) continue;
                    rad[index(kx + REACH, ky + REACH)] = Angle::getRAD_2PI(
                        0.0f, 0.0f, static_cast<float>(kx * STEP_cm), static_cast<float>(ky * STEP_cm));
                }
            }
            for (int k = -REACH; k <= REACH; ++k)
                steps[static_cast<size_t>(k * STEP_cm + MAX_cm)] = k + REACH;
        }

        // The points must differ in x or y.
        float get(const float fromX, const float fromY, const float toX, const float toY) const {
            const float dx = toX - fromX;
            const float dy = toY - fromY;
            if (std::abs(dx) <= static_cast<float>(MAX_cm) && std::abs(dy) <= static_cast<float>(MAX_cm)) {
                const int ix = static_cast<int>(dx);
                const int iy = static_cast<int>(dy);
                if (static_cast<float>(ix) == dx && static_cast<float>(iy) == dy) {
                    const int kx = steps[static_cast<size_t>(ix + MAX_cm)];
                    const int ky = steps[static_cast<size_t>(iy + MAX_cm)];
                    if ((kx | ky) >= 0) return rad[index(kx, ky)];
                }
            }
            return Angle::getRAD_2PI(fromX, fromY, toX, toY);
        }

    private:
        static constexpr int STEP_cm = 20;
        static constexpr int REACH = 64;
        static constexpr int SIDE = 2 * REACH + 1;
        static constexpr int MAX_cm = REACH * STEP_cm;

        // Row and column from 0 to SIDE - 1.
        static size_t index(const int col, const int row) { return static_cast<size_t>(row * SIDE + col); }

        std::vector<float> rad;
        // Per whole-centimetre difference from -MAX_cm to MAX_cm its column,
        // or -1 when it is no whole number of steps.
        std::vector<int16_t> steps;
    };

    // The weights of the candidates of one walk. A weight depends only on the
    // start node, the candidate and the requested heading, which stay fixed
    // during a walk until a restart draws a new heading. Direct-mapped by
    // node index; only the values are cached, so a collision costs a
    // recomputation and never changes a weight.
    class WeightCache {
    public:
        // A new generation instead of a pass over the slots.
        void clear() {
            if (++generation == 0) {
                for (Slot& s : slots) s.generation = 0;
                generation = 1;
            }
        }

        template <typename Compute>
        double get(const int idx, Compute compute) {
            Slot& s = slots[slot(idx)];
            if (s.idx != idx || s.generation != generation) s = Slot{idx, generation, compute()};
            return s.weight;
        }

    private:
        static constexpr unsigned SLOT_BITS = 8;
        static constexpr unsigned NUM_SLOTS = 1u << SLOT_BITS;
        struct Slot {
            int idx = -1;
            uint32_t generation = 0;
            double weight = 0;
        };
        // Fibonacci hashing: node indices a row length apart, as neighbours on
        // the raster are, would share slots under a plain modulo.
        static unsigned slot(const int idx) {
            return (static_cast<uint32_t>(idx) * 2654435761u) >> (32 - SLOT_BITS);
        }
        Slot slots[NUM_SLOTS];
        uint32_t generation = 1;
    };

    // Not drawn from by this walker.
    std::minstd_rand gen;
    std::normal_distribution<float> headingChangeDist;

    GridWalkScatter scatter;
    // Engaged for a walker with a seed of its own.
    std::optional<Engines> own;

    DrawList<T&> drawer;
    WeightCache weights;

    // The density's sigma of 15 degrees and its normalising factor, computed
    // as Distribution::Normal<float>::getProbability computes them.
    float sigma_rad = Angle::degToRad(15);
    float densityNorm = static_cast<float>(1.0 / (sigma_rad * std::sqrt(2.0 * std::numbers::pi)));

    Directions directions;
    const Grid<T>* plansGrid = nullptr;
    std::vector<NodePlan> plans;

    template <typename Draws>
    Scattered scatterWith(Draws& d, const float distance_m, const float headChange_rad) const {
        const float walk_m = scatter.distance_factor * d.distance(1.0f, scatter.distance_sigma) * distance_m;
        float change_rad = headChange_rad * d.headingChange(1.0f, scatter.heading_change_sigma);
        if (scatter.heading_change_noise_rad > 0) {
            change_rad =
                Angle::reduceLargeTurn(change_rad + d.headingNoise(0.0f, scatter.heading_change_noise_rad));
        }
        return {walk_m, change_rad};
    }

    // The walk of walk(): the hops and the restart heading drawn from
    // `draws`, the candidates kept in `candidates` and `cache`.
    template <typename Draws>
    GridWalkState<T> walkWith(Grid<T>& grid, const GridWalkState<T>& start, const float distance_m,
                              const float headChange_rad, Draws& draws, DrawList<T&>& candidates,
                              WeightCache& cache, const NodePlan* planOf) const {
        int retries = 5;
        float walked_m = 0;
        GridWalkState<T> cur = start;
        Heading reqHeading = start.heading + headChange_rad;
        cache.clear();

        // Candidates are judged from the start node, not the current one.
        const T& origin = *start.node;
        const NodePlan originPlan{origin.x_cm, origin.y_cm, 0};
        while (distance_m > walked_m) {
            candidates.reset();
            const T& from = *cur.node;
            for (int i = 0; i < from._numNeighbors; ++i) {
                const int idx = from._neighbors[i];
                T& n = grid.getNeighbor(from, i);
                candidates.add(n, cache.get(idx, [&] {
                    // A later hop may go there and then needs the node's links.
                    __builtin_prefetch(&n);
                    return weight(originPlan, planOf[idx], origin, n, reqHeading.rad);
                }));
            }

            if (candidates.getCumProbability() < 0.1 && --retries >= 0) {
                walked_m = 0;
                cur = start;
                if (retries == 0) {
                    reqHeading = Heading(draws.restartHeading());
                    cache.clear();
                }
                continue;
            }

            T& n = draws.hop(candidates);
            const float hop_m = n.getDistanceInMeter(*cur.node);
            walked_m += n.z_cm == cur.node->z_cm ? hop_m : hop_m / scatter.stair_step_ratio;
            cur.node = &n;
        }

        cur.distanceWalked_m = std::numeric_limits<float>::quiet_NaN();
        cur.headingChange_rad = std::numeric_limits<float>::quiet_NaN();
        cur.heading = reqHeading;
        return cur;
    }

public:
    // Every hop writes the candidate list's sum and bounds, and the weight
    // cache's last slots lie next to them: scratches of two threads side by
    // side in one array would share a cache line and slow both walks down
    // (two threads walked slower than one). A line to itself each keeps them
    // apart.
    class alignas(64) Scratch {
        friend class GridWalkSimpleControl;
        DrawList<T&> drawer;
        WeightCache weights;
    };
};

template <typename T>
GridWalkState<T> GridWalkSimpleControl<T>::getDestination(Grid<T>& grid, const GridWalkState<T>& start,
                                                          const float distance_m, const float headChange_rad,
                                                          Orvel::CounterStream& stream,
                                                          Scratch& scratch) const {
    Assert::isTrue(plansGrid == &grid && plans.size() == static_cast<size_t>(grid.getNumNodes()),
                   "prepare(grid) must precede walks with particle streams");
    StreamDraws draws{stream};
    const Scattered s = scatterWith(draws, distance_m, headChange_rad);
    return walkWith(grid, start, s.walk_m, s.change_rad, draws, scratch.drawer, scratch.weights,
                    plans.data());
}
