#pragma once

// The beacon model: scores a particle's position against every beacon
// sighting of the last 3 s with the log-distance path-loss model, weaker by a
// storey loss per storey between beacon and position, and a Gaussian whose
// width grows with the sighting's age. The log sum starts at 1 and the score
// is 0.15 * e^(0.15 * sum), so every score carries the constant factor e^0.15
// and an empty window scores 0.15 * e^0.15. The default Model is the defined
// one: 8 dB per storey, sigma 8 dB + 3 dB per second of age.

#include "Orvel/math/distribution/NormalDistribution.h"
#include "app/observation/BeaconObservationEntry.h"
#include "app/observation/MACAddress.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyState.h"
#include "app/radio/PathLoss.h"
#include "app/radio/PositionedBeacon.h"
#include "app/radio/SurveyTable.h"
#include "app/site/Site.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

class BeaconEvaluation {
public:
    // The parameters of the model; the defaults are the defined model and
    // score bit for bit as it does.
    struct Model {
        double storeyLoss_dB = 8.0;
        // sigma = sigma_dB + sigmaPerS_dB × the age of the sighting (s).
        double sigma_dB = 8.0;
        double sigmaPerS_dB = 3.0;
        bool operator==(const Model&) const = default;
    };

    SurveyTable settings;
    Model model;

    // The survey and storeys of the loaded site (Site::current()).
    BeaconEvaluation() : BeaconEvaluation(Site::current()) {}

    // The survey and storeys of `site`, copied: the evaluation does not refer to it.
    explicit BeaconEvaluation(const Site& site) : settings(site), storeys(site.storeys) {}

    // A beacon window prepared for scoring many states against one
    // observation: every sighting looked up in the survey and its sigma
    // computed once, as the per-call score computes them, with the model at
    // the time it is prepared.
    class Window {
    private:
        friend class BeaconEvaluation;

        struct SeenBeacon {
            const PositionedBeacon* beacon;
            int floorNr;
        };
        struct Sighting {
            size_t beacon;
            double realRSSI;
            double sigma;
        };

        // The addresses of the window last looked up.
        std::vector<std::string> macs;
        // The distinct surveyed beacons among them.
        std::vector<SeenBeacon> beacons;
        // Per address its index in `beacons`; -1 when the survey does not hold it.
        std::vector<int> sightingBeacon;
        // The sightings of surveyed beacons, in window order.
        std::vector<Sighting> sightings;
    };

    // The window of `observation` at its `latestSensorDataTS`, for
    // getProbability(state, window); valid until the observation changes.
    Window prepare(const MyObservation& observation) const {
        Window window;
        refresh(window, observation);
        return window;
    }

    // The beacon score of one state; sightings of beacons the survey does not
    // hold are skipped. Not for concurrent use: the survey look-ups of a window
    // are cached until the window's addresses change.
    double getProbability(const MyState& state, const MyObservation& observation) const {
        refresh(cached, observation);
        return getProbability(state, cached);
    }

    // The same score against a window prepared from the observation; safe
    // to call from several threads at once.
    double getProbability(const MyState& state, const Window& window) const {
        // Scratch of one score on each thread.
        thread_local std::vector<double> mdlRSSIs;
        thread_local std::vector<double> logs;

        // attenuation per storey between beacon and position, dB
        const double waf = model.storeyLoss_dB;
        const int stateFloor = Site::storeyOf(storeys, state.pCur.z);

        // The expected RSSI depends on the beacon only, not on the sighting:
        // computed once per beacon for the many sightings of the window.
        mdlRSSIs.resize(window.beacons.size());
        for (size_t b = 0; b < window.beacons.size(); ++b) {
            const PositionedBeacon& beacon = *window.beacons[b].beacon;
            const double distToBeacon_m = state.pCur.getDistance(beacon) / 100.0;
            const float floorDist = static_cast<float>(std::abs(window.beacons[b].floorNr - stateFloor));
            mdlRSSIs[b] = distanceToRssi(beacon.tx, distToBeacon_m, beacon.pl) - floorDist * waf;
        }

        // The densities and their logarithms are independent of each other
        // and are formed first; only the sum keeps the order of the window.
        const size_t num = window.sightings.size();
        logs.resize(num);
        for (size_t i = 0; i < num; ++i) {
            const Window::Sighting& s = window.sightings[i];
            logs[i] = Orvel::NormalDistribution::getProbability(mdlRSSIs[s.beacon], s.sigma, s.realRSSI);
        }
        for (size_t i = 0; i < num; ++i) logs[i] = std::log(logs[i]);
        double prob = 1.0;
        for (size_t i = 0; i < num; ++i) prob += logs[i];

        const double lambda = 0.15;
        return 0.15 * std::exp(lambda * prob);
    }

    static double distanceToRssi(const double txPower, const double distance, const double pathLoss) {
        return PathLoss::distanceToRssi(txPower, distance, pathLoss);
    }

private:
    std::vector<SiteStorey> storeys;

    // The window of the last per-call score.
    mutable Window cached;

    // Looks the window's addresses up again only when they differ from the
    // ones `window` was made for; the sightings' RSSI and sigma every time.
    void refresh(Window& window, const MyObservation& observation) const {
        const std::vector<BeaconObservationEntry>& entries = observation.beacons.entries;
        bool same = entries.size() == window.macs.size();
        for (size_t i = 0; same && i < entries.size(); ++i) same = entries[i].mac == window.macs[i];
        if (!same) lookUp(window, entries);

        window.sightings.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            const int b = window.sightingBeacon[i];
            if (b < 0) continue;
            const BeaconObservationEntry& entry = entries[i];
            const double realRSSI = entry.rssi;
            const double age_s = (observation.latestSensorDataTS - entry.ts) / 1000.0;
            const double sigma = model.sigma_dB + model.sigmaPerS_dB * age_s;
            window.sightings.push_back(Window::Sighting{static_cast<size_t>(b), realRSSI, sigma});
        }
    }

    void lookUp(Window& window, const std::vector<BeaconObservationEntry>& entries) const {
        window.macs.clear();
        window.beacons.clear();
        window.sightingBeacon.clear();
        for (const BeaconObservationEntry& entry : entries) {
            window.macs.push_back(entry.mac);
            // the empty entry marks a sighting not to be used
            const PositionedBeacon* beacon =
                entry.mac.empty() ? nullptr : settings.getBeacon(MACAddress(entry.mac));
            int idx = -1;
            if (beacon != nullptr) {
                for (size_t b = 0; b < window.beacons.size() && idx < 0; ++b)
                    if (window.beacons[b].beacon == beacon) idx = static_cast<int>(b);
                if (idx < 0) {
                    idx = static_cast<int>(window.beacons.size());
                    window.beacons.push_back(Window::SeenBeacon{beacon, Site::storeyOf(storeys, beacon->z)});
                }
            }
            window.sightingBeacon.push_back(idx);
        }
    }
};
