#pragma once

// The evaluation a method describes: the filter it builds and what it
// changes once a recording is selected. Every key of a method takes effect.
//
// The default Method builds exactly the defined evaluation's filter, with the
// same components constructed in the same order.

#include "app/building/Helper.h"
#include "app/building/MyGridNode.h"
#include "app/eval/ReplaySettings.h"
#include "app/filter/MyEvaluation.h"
#include "app/method/Method.h"
#include "app/site/GivenStart.h"
#include "app/site/Site.h"
#include "positioning/grid/Grid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Orvel {
class Parallel;
}
class EvalBase;
class SensorModel;
class SensorReader;
class Smoother;
class WallCounter;

class MethodFilter {
public:
    // What a method's filter stands on; none of it is owned, all of it
    // outlives the filter.
    struct Ground {
        Grid<MyGridNode>& grid;
        const Helper::VordaFloors& floors;
        const Site& site;
        const Orvel::Parallel& parallel;
    };

    // The parts a method adds that others read besides the filter's
    // components, shared with them; null where the method has none.
    struct Shared {
        std::shared_ptr<WallCounter> walls;
        std::shared_ptr<Smoother> smoother;
    };

    // The filter of the defined evaluation with the method's particle count,
    // sensor models of `site` and resampling threshold; the particles are
    // placed on `grid` before it returns. Without transition: that comes with
    // the recording. The evaluation and the resampling copy run on `parallel`
    // (null: one thread), which must outlive the filter.
    static std::unique_ptr<MyParticleFilter> makeFilter(Grid<MyGridNode>& grid, const Method& m,
                                                        const Orvel::Parallel* parallel, const Site& site);

    // makeFilter on the loaded site, for the defined evaluation (Eval1).
    static std::unique_ptr<MyParticleFilter> makeFilter(Grid<MyGridNode>& grid, const Method& m,
                                                        const Orvel::Parallel* parallel = nullptr);

    // A sensor model of the site beside those the method's keys choose.
    using ModelFactory = std::function<std::unique_ptr<SensorModel>(const Site&)>;

    // What the method changes in `pf` once its recording `log` is selected
    // and its transition set: the sensor models' settings and the replay's,
    // and the variants beside the defined components. `extraModels` come
    // last in the list of models; with any, even the defined method's
    // components are built anew.
    static Shared applyVariants(const Method& m, const Ground& ground, MyParticleFilter& pf,
                                SensorReader& log, ReplaySettings& replay,
                                const std::vector<ModelFactory>& extraModels);

    // The same on the defined evaluation's members, which keep what is shared.
    static void applyVariants(const Method& m, EvalBase& eval);

    // Starts every particle of `pf` anew on the walkable node of the
    // start's storey nearest its plan position, heading as the start gives
    // it (spread by heading.initial_sigma_deg) or as the method's
    // heading.initial says. A start with a time, or on a storey without a
    // walkable node, is an Exception.
    static void startAt(const Method& m, const Ground& ground, MyParticleFilter& pf, SensorReader& log,
                        const GivenStart& start);

    // The defined models of `site` that the method switches on, with its barometer sigma.
    static MyEvaluation::Models definedModels(const Method& m, const Site& site);

private:
    // The fixed seeds of the engines a method adds, for filter.seed = 0.
    static constexpr uint64_t RESAMPLING_SEED = 4242;
    static constexpr uint64_t RECOVERY_SEED = 2424;
    static constexpr uint64_t START_SEED = 2525;
};
