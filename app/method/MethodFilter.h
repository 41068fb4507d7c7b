#pragma once

// The evaluation a method describes: the filter it builds, what it changes
// once a recording is selected, and the keys whose other values this program
// cannot run yet. Such a key is refused, never passed over: a method that
// asks for a variant the program does not have would otherwise report the
// defined evaluation's figures under its own name.
//
// The default Method builds exactly the defined evaluation's filter, with the
// same components constructed in the same order.

#include "Orvel/math/filter/particles/estimation/ParticleFilterEstimationWeightedAverage.h"
#include "Orvel/math/filter/particles/resampling/ParticleFilterResamplingSimple.h"
#include "app/MyGridNode.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/eval/EvalBase.h"
#include "app/eval/Replay.h"
#include "app/method/Method.h"
#include "app/method/MethodKeys.h"
#include "app/particles/MyEvaluation.h"
#include "app/particles/MyInitializer.h"
#include "app/particles/MyState.h"
#include "positioning/Exception.h"
#include "positioning/grid/Grid.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MethodFilter {
public:
    // The keys that take effect with every value they accept.
    static const std::vector<std::string>& wiredKeys() {
        static const std::vector<std::string> keys = {
            "name",         "filter.particles", "resampling.threshold", "motion.step_length_m",
            "wifi.enabled", "beacons.enabled",  "barometer.enabled",    "barometer.sigma_hpa",
        };
        return keys;
    }

    // The keys of `m` that ask for a value other than the defined one and are not wired.
    static std::vector<const MethodKey*> unavailableKeys(const Method& m) {
        const Method defined;
        std::vector<const MethodKey*> res;
        for (const MethodKey& k : MethodKeys::all()) {
            const bool wired = std::find(wiredKeys().begin(), wiredKeys().end(), k.name) != wiredKeys().end();
            if (!wired && k.get(m) != k.get(defined)) res.push_back(&k);
        }
        return res;
    }

    // Throws on the first unavailable key of `m`. `originOf` names where a key
    // was set ("FILE:LINE:COLUMN", "--set KEY=VALUE"), or gives an empty text.
    static void refuseUnavailable(const Method& m,
                                  const std::function<std::string(const std::string&)>& originOf = {}) {
        const std::vector<const MethodKey*> keys = unavailableKeys(m);
        if (keys.empty()) return;
        const MethodKey& k = *keys.front();
        const std::string origin = originOf ? originOf(k.name) : "";
        throw Exception((origin.empty() ? "method '" + m.name + "'" : origin) + ": " + k.name +
                        " is not available yet: this program runs only " + MethodKey::toml(k.get(Method())) +
                        ", not " + MethodKey::toml(k.get(m)));
    }

    // The filter of the defined evaluation with the method's particle count,
    // sensor models and resampling threshold; the particles are placed on
    // `grid` before it returns. Without transition: that comes with the recording.
    static std::unique_ptr<MyParticleFilter> makeFilter(Grid<MyGridNode>& grid, const Method& m) {
        refuseUnavailable(m);
        auto pf = std::make_unique<MyParticleFilter>(
            m.filter.particles, std::make_unique<MyInitializer>(grid, 1120, 150, 1050, 90));

        auto eval = std::make_unique<MyEvaluation>();
        eval->setUsage(m.wifi.enabled, true, true, m.barometer.enabled, m.beacons.enabled);
        pf->setEvaluation(std::move(eval));

        // The defined 1.0 resamples whenever the effective sample size is below the particle count.
        pf->setNEffThreshold(m.resampling.threshold);

        pf->setResampling(std::make_unique<Orvel::ParticleFilterResamplingSimple<MyState>>());
        pf->setEstimation(std::make_unique<Orvel::ParticleFilterEstimationWeightedAverage<MyState>>());
        return pf;
    }

    // What the method changes in `eval` once its recording is selected and its
    // transition set: the sensor models' settings and the replay's, and the
    // variants beside the defined components.
    static void applyVariants(const Method& m, EvalBase& eval) {
        refuseUnavailable(m);
        BarometerEvaluation::barometerSigma = static_cast<float>(m.barometer.sigma_hpa);
        eval.replaySettings.stepLength_m = m.motion.step_length_m;
    }
};
