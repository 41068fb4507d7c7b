/*
 * Turns an ordered list of sensor models into particle weights. An update first lets the models
 * prepare on the observation and gathers those that agree into `active`, which every later step
 * walks in the same order. Scores that depend on the position alone go into rows of
 * `positionScores`, one row per distinct position, and each weight multiplies them with the scores
 * computed per particle. Weighing runs either in a plain loop or through `weighOnThreads`; an
 * unusable sum then goes to `diagnose`, which scores the particles again to explain it. The step
 * and turn accumulators may be cleared only after that.
 */
#include "app/filter/MyEvaluation.h"

#include "app/baro/BarometerModel.h"
#include "app/motion/HeadingModel.h"
#include "app/motion/StepModel.h"
#include "app/motion/TurnModel.h"
#include "app/radio/BeaconModel.h"
#include "app/radio/WiFiModel.h"
#include "app/site/Site.h"

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

MyEvaluation::Models MyEvaluation::definedModels(const Site& site) {
    return definedModels(site, BarometerEvaluation::DEFINED_SIGMA_hPa);
}

MyEvaluation::Models MyEvaluation::definedModels(const Site& site, const float barometerSigma_hPa,
                                                 const bool useWifi, const bool useBaro, const bool useIB) {
    // The switches only leave models out and never reorder the rest; step and turn have no switch
    // here and are dropped later through `setUsage`.
    Models models;
    if (useWifi) models.push_back(std::make_unique<WiFiModel>(site));
    if (useBaro) models.push_back(std::make_unique<BarometerModel>(barometerSigma_hPa));
    if (useIB) models.push_back(std::make_unique<BeaconModel>(site));
    models.push_back(std::make_unique<StepModel>());
    models.push_back(std::make_unique<TurnModel>());
    return models;
}

MyEvaluation::MyEvaluation() : MyEvaluation(definedModels(Site::current())) {}

void MyEvaluation::setUsage(const bool useWifi, const bool useStep, const bool useTurn, const bool useBaro,
                            const bool useIB) {
    // Erasing destroys the models, so pointers obtained earlier from `find` or the `...Eval`
    // accessors to a removed model must not be used afterwards. Models of other types, such as
    // heading, match no test and stay.
    std::erase_if(models, [&](const std::unique_ptr<SensorModel>& m) {
        const SensorModel* p = m.get();
        return (!useWifi && dynamic_cast<const WiFiModel*>(p)) ||
               (!useStep && dynamic_cast<const StepModel*>(p)) ||
               (!useTurn && dynamic_cast<const TurnModel*>(p)) ||
               (!useBaro && dynamic_cast<const BarometerModel*>(p)) ||
               (!useIB && dynamic_cast<const BeaconModel*>(p));
    });
}

void MyEvaluation::setHeading(const double sigma_deg, const double buildingAzimuth_deg) {
    // Appends without looking for an existing heading model: a second call makes both scores
    // count, while `find` keeps returning the first.
    add(std::make_unique<HeadingModel>(sigma_deg, buildingAzimuth_deg));
}

namespace {
template <class M>
auto* evaluationOf(const MyEvaluation& e) {
    // The result points into the model itself, so it lives only as long as the model stays in the
    // list.
    M* m = e.find<M>();
    return m == nullptr ? nullptr : &m->evaluation;
}
} // namespace

WiFiEvaluation* MyEvaluation::wifiEval() const {
    return evaluationOf<WiFiModel>(*this);
}
BeaconEvaluation* MyEvaluation::beaconEval() const {
    return evaluationOf<BeaconModel>(*this);
}
BarometerEvaluation* MyEvaluation::barometerEval() const {
    return evaluationOf<BarometerModel>(*this);
}
StepEvaluation* MyEvaluation::stepEval() const {
    return evaluationOf<StepModel>(*this);
}
TurnEvaluation* MyEvaluation::turnEval() const {
    return evaluationOf<TurnModel>(*this);
}

double MyEvaluation::evaluation(std::vector<Orvel::Particle<MyState>>& particles, const MyObservation& obs) {
    // Every model takes the observation once per update, not per particle.
    active.clear();
    numByPosition = 0;
    for (const std::unique_ptr<SensorModel>& m : models) {
        // A model that declines contributes no factor to this update, as if it scored 1
        // everywhere.
        if (!m->prepare(obs)) continue;
        const bool byPosition = m->byPosition();
        active.push_back(Active{m.get(), byPosition});
        if (byPosition) ++numByPosition;
    }
    positions.reset(particles.size());
    // Sized for the worst case, every particle at a position of its own, and before any scoring,
    // because pointers into this buffer are held while weighing and a later resize could
    // invalidate them.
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

const double* MyEvaluation::scoresAt(const MyState& state, const MyObservation& obs) {
    const auto [number, known] = positions.find(state.pCur);
    // Positions are numbered from 0 without gaps, so the number serves as the row index: with 2
    // models by position, position 3 owns entries 6 and 7.
    double* scores = scoresOf(0, number);
    if (!known) score(scores, state, obs);
    return scores;
}

void MyEvaluation::score(double* scores, const MyState& state, const MyObservation& obs) const {
    // Writes the row densely, skipping the other models; `weightOf` must read it back in this same
    // order.
    for (const Active& a : active)
        if (a.byPosition) *scores++ = a.model->score(state, obs);
}

double MyEvaluation::weightOf(const MyState& state, const double* byPosition,
                              const MyObservation& obs) const {
    double weight = 1.0;
    // The row pointer advances only at models by position: for a list of by-position,
    // per-particle, by-position the factors are row[0], a fresh score, row[1]. Multiplying in list
    // order matters because regrouping floating-point factors can change the rounding.
    for (const Active& a : active) weight *= a.byPosition ? *byPosition++ : a.model->score(state, obs);
    return weight;
}

double MyEvaluation::weighOnThreads(std::vector<Orvel::Particle<MyState>>& particles,
                                    const MyObservation& obs) {
    const size_t n = particles.size();
    scoresOfParticle.resize(n);
    hashes.resize(n);
    parallel->forRanges(n, PARTICLES_PER_RANGE, [&](const size_t begin, const size_t end, unsigned) {
        for (size_t i = begin; i < end; ++i) hashes[i] = PositionTable::hashOf(particles[i].state.pCur);
    });
    // The particles of each part, in particle order.
    partStart.assign(PARTS + 1, 0);
    // A counting sort by part. Counts go one slot further on, so the running sum below turns them
    // into starts: parts holding 3, 0 and 2 particles give 0, 3, 3, 5, and part k spans
    // partStart[k] up to partStart[k + 1].
    for (size_t i = 0; i < n; ++i) ++partStart[partOf(hashes[i]) + 1];
    for (size_t k = 0; k < PARTS; ++k) partStart[k + 1] += partStart[k];
    // A separate copy serves as write cursors, since `partStart` is still needed unchanged as the
    // parts' bounds.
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
                // Offsetting by the part's start keeps rows of different parts apart: start 3 and
                // number 1 give row 4, which with 2 models by position begins at entry 8.
                double* scores = scoresOf(partStart[k], number);
                scoresOfParticle[i] = scores;
                if (!known) score(scores, state, obs);
            }
        }
    });
    // Has to follow the pass above, as it reads rows that another thread may have filled.
    parallel->forRanges(n, PARTICLES_PER_RANGE, [&](const size_t begin, const size_t end, unsigned) {
        for (size_t i = begin; i < end; ++i) {
            Orvel::Particle<MyState>& p = particles[i];
            p.weight = weightOf(p.state, scoresOfParticle[i], obs);
        }
    });
    // Summed on one thread because subtotals per range would round differently from the plain
    // loop.
    double sum = 0;
    for (const Orvel::Particle<MyState>& p : particles) sum += p.weight;
    return sum;
}

MyEvaluation::WeightSumFault MyEvaluation::diagnose(const std::vector<Orvel::Particle<MyState>>& particles,
                                                    const MyObservation& obs, const double sum) {
    std::vector<Tally> tallies;
    for (const Active& a : active) tallies.push_back({a.model});
    // Forgets all positions so that `scoresAt` scores them again from row 0; after a threaded pass
    // the rows are laid out by part and would not fit this table's numbers.
    positions.reset(particles.size());
    for (const Orvel::Particle<MyState>& p : particles) {
        const double* byPosition = scoresAt(p.state, obs);
        for (size_t m = 0; m < active.size(); ++m) {
            Tally& t = tallies[m];
            const double score = active[m].byPosition ? *byPosition++ : active[m].model->score(p.state, obs);
            // NaN is counted apart because it fails every comparison below and would otherwise
            // leave no trace in the tally.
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
    // Must come before the loop over the tallies: with n = 0 the test 0 + 0 == n would blame the
    // first model.
    if (n == 0) {
        f.what = "there are no particles";
        return f;
    }
    for (const Tally& t : tallies) {
        if (t.zero + t.nan != n) continue;
        f.model = t.model;
        // With 1000 particles, 990 zeros and 10 NaN read "0 or NaN (990 zero, 10 NaN)"; a pure
        // case gets the short form.
        const std::string how = t.nan == 0    ? "0"
                                : t.zero == 0 ? "NaN"
                                              : "0 or NaN (" + std::to_string(t.zero) + " zero, " +
                                                    std::to_string(t.nan) + " NaN)";
        f.what = std::string("the ") + t.model->name() + " model scored every one of the " +
                 std::to_string(n) + " particles " + how + t.model->describe(obs);
        return f;
    }
    // Reached when no model failed on all particles; a single NaN score is enough to make its
    // particle's weight, and with it the sum, NaN.
    for (const Tally& t : tallies) {
        if (t.nan == 0) continue;
        f.model = t.model;
        f.what = std::string("the ") + t.model->name() + " model scored " + std::to_string(t.nan) +
                 " of the " + std::to_string(n) + " particles NaN" + t.model->describe(obs);
        return f;
    }
    // No model is singled out from here on, so `f.model` stays null and the message lists each
    // model's score range instead.
    std::ostringstream scores;
    for (const Tally& t : tallies)
        scores << (&t == &tallies.front() ? "" : ", ") << t.model->name() << " " << t.smallest << " to "
               << t.largest;
    // Underflow needs no zero score: 1e-200 from each of two models multiplies to 1e-400, which a
    // double can only hold as 0.
    f.what = std::string(std::isinf(sum) ? "the weights add up to more than a double holds"
                                         : "no single model scored every particle 0, but the product of "
                                           "their scores underflows to 0 for every particle") +
             " (scores: " + scores.str() + ")";
    return f;
}
