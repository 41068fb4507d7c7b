#pragma once

// The WiFi model: scores a particle's position against the last WiFi scan.
// A log-distance path-loss model predicts the RSSI of every surveyed access
// point heard, weaker by a storey loss per storey between access point and
// position and, in the wall-aware variant, by a loss per wall crossed on the
// way (WallCounter), up to a cap. The measured RSSI is weighed against it
// with a Gaussian whose width grows with the scan's age, and the score is the
// joint likelihood of all entries raised to a power. The default Model is the
// defined one: 8 dB per storey, no walls, sigma 8 dB + 3.5 dB per second of
// age, power 0.1.

#include "Orvel/math/distribution/NormalDistribution.h"
#include "app/observation/MACAddress.h"
#include "app/observation/MyObservation.h"
#include "app/observation/WiFiObservation.h"
#include "app/particles/MyState.h"
#include "app/radio/PathLoss.h"
#include "app/radio/PositionedWifiAP.h"
#include "app/radio/SurveyTable.h"
#include "app/radio/WallCounter.h"
#include "app/site/Site.h"
#include "positioning/Assertions.h"

#include <memory>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

class WiFiEvaluation {
public:
    // The parameters of the model; the defaults are the defined model, with
    // the types of its arithmetic (the storey loss is multiplied in single
    // precision), so that they score bit for bit as it does.
    struct Model {
        // The joint likelihood of a scan is raised to this power.
        double exponent = 0.1;
        float storeyLoss_dB = 8.0f;
        // sigma = sigma_dB + sigmaPerS_dB × the age of the scan entry (s).
        double sigma_dB = 8.0;
        double sigmaPerS_dB = 3.5;
        // The walls between access point and position; null: walls are not
        // counted (the defined model). Must outlive the scores, unless shared here.
        const WallCounter* walls = nullptr;
        std::shared_ptr<const WallCounter> sharedWalls;
        // With walls: the expected RSSI is lower by min(cap, walls × wall loss).
        double wallLoss_dB = 3.0;
        double wallLossCap_dB = 25.0;
        bool operator==(const Model&) const = default;
    };

    SurveyTable settings;
    Model model;

    // The survey and storeys of the loaded site (Site::current()).
    WiFiEvaluation() : WiFiEvaluation(Site::current()) {}

    // The survey and storeys of `site`, copied: the evaluation does not refer to it.
    explicit WiFiEvaluation(const Site& site) : settings(site), storeys(site.storeys) {}

    // The last non-empty scan, reduced to the surveyed access points: what the
    // model scores. Written only by nextObservation.
    WiFiObservation obs;

    // The entry of `obs` with the highest RSSI; the empty entry while `obs` is empty.
    WiFiObservationEntry strongest;

    // Takes the scan of the current update, once per update and before any
    // particle is scored. An empty scan keeps the previous one; a scan without
    // any surveyed access point empties `obs`.
    void nextObservation(const WiFiObservation& _obs) {
        if (_obs.entries.empty()) return;
        obs = filter(_obs);
        strongest = obs.entries.empty() ? WiFiObservationEntry() : getStrongest(&obs);
        // The survey look-ups of a scan are done here, once, not per particle.
        heard.clear();
        heard.reserve(obs.entries.size());
        for (const WiFiObservationEntry& entry : obs.entries) {
            const PositionedWifiAP* ap = settings.getAP(MACAddress(entry.mac));
            Assert::isNotNull(ap, "ap");
            heard.push_back(HeardAP{ap, Site::storeyOf(storeys, ap->z), -1});
        }
        slotsFor = nullptr;
    }

    // The WiFi score of one state at the time `observation.latestSensorDataTS`;
    // 1.0 while no surveyed access point has been heard. With walls, the
    // walls are those to the state's grid node when it has one (kept in the
    // counter's table), else to its position. Safe to call from several
    // threads at once after prepare().
    double getProbability(const MyState& state, const MyObservation& observation) const {
        // Per entry its expected RSSI, its density, then the density's
        // logarithm: scratch of one score on each thread.
        thread_local std::vector<double> logs;
        if (obs.entries.empty()) return 1.0;
        Assert::isTrue(heard.size() == obs.entries.size(), "obs must be set through nextObservation");

        // attenuation per storey between access point and position, dB
        const float waf = model.storeyLoss_dB;
        const int stateFloor = Site::storeyOf(storeys, state.pCur.z);

        // The entries' expected RSSIs, densities and logarithms are
        // independent of each other and are formed in separate passes, so
        // that the library calls overlap; only the sum keeps the scan's order.
        const size_t num = obs.entries.size();
        logs.resize(num);
        for (size_t i = 0; i < num; ++i) {
            const PositionedWifiAP& ap = *heard[i].ap;
            const float distToAP_m = state.pCur.getDistance(ap) / 100;
            const float floorDiff = static_cast<float>(std::abs(heard[i].floorNr - stateFloor));
            logs[i] = distanceToRssi(ap.tx, distToAP_m, ap.pl) - (waf * floorDiff);
        }
        if (model.walls != nullptr) {
            if (slotsFor != model.walls) findSlots();
            const MyGridNode* node = state.walkState.node;
            for (size_t i = 0; i < num; ++i) {
                const int slot = heard[i].slot;
                const int walls = (node != nullptr && slot >= 0)
                                      ? model.walls->count(slot, *node)
                                      : model.walls->count(*heard[i].ap, state.pCur);
                logs[i] -= std::min(model.wallLossCap_dB, walls * model.wallLoss_dB);
            }
        }
        for (size_t i = 0; i < num; ++i) {
            const WiFiObservationEntry& entry = obs.entries[i];
            const double mdlRSSI = logs[i];
            const double realRSSI = entry.rssi;
            const double age_s = (observation.latestSensorDataTS - entry.ts) / 1000.0;
            const double sigma = model.sigma_dB + model.sigmaPerS_dB * age_s;
            logs[i] = Orvel::NormalDistribution::getProbability(mdlRSSI, sigma, realRSSI);
        }
        for (size_t i = 0; i < num; ++i) logs[i] = std::log(logs[i]);
        double prob = 0.0;
        for (size_t i = 0; i < num; ++i) prob += logs[i];
        // exp first: a log sum below the range of a double scores 0
        return std::pow(std::exp(prob), model.exponent);
    }

    // Finds the wall table's slots of the scan's access points, which the
    // first score after a new scan or wall counter would otherwise do.
    void prepare() const {
        if (model.walls != nullptr && slotsFor != model.walls) findSlots();
    }

    // The entries of `obs` that the survey knows, in order.
    WiFiObservation filter(const WiFiObservation& obs) const {
        WiFiObservation res;
        for (const WiFiObservationEntry& entry : obs.entries)
            if (settings.getAP(MACAddress(entry.mac)) != nullptr) res.entries.push_back(entry);
        return res;
    }

    // The entry with the highest RSSI, the earliest on a tie; `obs` must not be empty.
    WiFiObservationEntry getStrongest(const WiFiObservation* obs) const {
        Assert::isFalse(obs->entries.empty(), "the scan must not be empty");
        const WiFiObservationEntry* max = &obs->entries.front();
        for (const WiFiObservationEntry& entry : obs->entries)
            if (entry.rssi > max->rssi) max = &entry;
        return *max;
    }

    static double distanceToRssi(const double txPower, const double distance, const double pathLoss) {
        return PathLoss::distanceToRssi(txPower, distance, pathLoss);
    }

private:
    struct HeardAP {
        const PositionedWifiAP* ap;
        int floorNr;
        // in the wall table of `slotsFor`; -1 when it does not hold the access point
        mutable int slot;
    };

    std::vector<SiteStorey> storeys;

    // The survey record, storey and wall-table slot of each entry of `obs`, in the same order.
    std::vector<HeardAP> heard;
    // The wall counter whose slots `heard` holds; the model's counter may be set after the scan.
    mutable const WallCounter* slotsFor = nullptr;

    void findSlots() const {
        for (const HeardAP& h : heard) h.slot = model.walls->slotOf(h.ap->mac);
        slotsFor = model.walls;
    }
};
