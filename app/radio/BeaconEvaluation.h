#pragma once

// The beacon model: scores a particle's position against every beacon
// sighting of the last 3 s with the log-distance path-loss model, 8 dB weaker
// per storey between beacon and position, and a Gaussian whose width grows by
// 3 dB per second of the sighting's age. The log sum starts at 1 and the
// score is 0.15 * e^(0.15 * sum), so every score carries the constant factor
// e^0.15 and an empty window scores 0.15 * e^0.15.

#include "Orvel/math/distribution/NormalDistribution.h"
#include "app/Helper.h"
#include "app/particles/MyObservation.h"
#include "app/particles/MyState.h"
#include "app/radio/BeaconObservationEntry.h"
#include "app/radio/MACAddress.h"
#include "app/radio/PathLoss.h"
#include "app/radio/PositionedBeacon.h"
#include "app/radio/Settings.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

class BeaconEvaluation {
public:
    Settings settings;

    // The beacon score of one state; sightings of beacons the survey does not
    // hold are skipped. Not for concurrent use: the survey look-ups of a window
    // are cached until the window's addresses change.
    double getProbability(const MyState& state, const MyObservation& observation) const {
        const std::vector<BeaconObservationEntry>& entries = observation.beacons.entries;
        lookUp(entries);

        // attenuation per storey between beacon and position, dB
        const double waf = 8.0;
        const int stateFloor = Helper::getFloorNrFloat(state.pCur.z);

        // The expected RSSI depends on the beacon only, not on the sighting:
        // computed once per beacon for the many sightings of the window.
        for (size_t b = 0; b < seenBeacons.size(); ++b) {
            const PositionedBeacon& beacon = *seenBeacons[b].beacon;
            const double distToBeacon_m = state.pCur.getDistance(beacon) / 100.0;
            const float floorDist = static_cast<float>(std::abs(seenBeacons[b].floorNr - stateFloor));
            mdlRSSIs[b] = distanceToRssi(beacon.tx, distToBeacon_m, beacon.pl) - floorDist * waf;
        }

        double prob = 1.0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const int b = sightingBeacon[i];
            if (b < 0) continue;
            const BeaconObservationEntry& entry = entries[i];
            const double mdlRSSI = mdlRSSIs[static_cast<size_t>(b)];
            const double realRSSI = entry.rssi;
            const double age_s = (observation.latestSensorDataTS - entry.ts) / 1000.0;
            const double sigma = 8.0 + 3.0 * age_s;
            const double p = Orvel::NormalDistribution::getProbability(mdlRSSI, sigma, realRSSI);
            prob += std::log(p);
        }

        const double lambda = 0.15;
        return 0.15 * std::exp(lambda * prob);
    }

    static double distanceToRssi(const double txPower, const double distance, const double pathLoss) {
        return PathLoss::distanceToRssi(txPower, distance, pathLoss);
    }

private:
    struct SeenBeacon {
        const PositionedBeacon* beacon;
        int floorNr;
    };

    // The addresses of the window last looked up.
    mutable std::vector<std::string> cachedMacs;
    // The distinct surveyed beacons among them.
    mutable std::vector<SeenBeacon> seenBeacons;
    // Per sighting its index in seenBeacons; -1 when the survey does not hold it.
    mutable std::vector<int> sightingBeacon;
    // Per distinct beacon the expected RSSI at the state being scored.
    mutable std::vector<double> mdlRSSIs;

    // Looks the window's addresses up again only when they differ from the last call's.
    void lookUp(const std::vector<BeaconObservationEntry>& entries) const {
        bool same = entries.size() == cachedMacs.size();
        for (size_t i = 0; same && i < entries.size(); ++i) same = entries[i].mac == cachedMacs[i];
        if (same) return;

        cachedMacs.clear();
        seenBeacons.clear();
        sightingBeacon.clear();
        for (const BeaconObservationEntry& entry : entries) {
            cachedMacs.push_back(entry.mac);
            // the empty entry marks a sighting not to be used
            const PositionedBeacon* beacon =
                entry.mac.empty() ? nullptr : settings.getBeacon(MACAddress(entry.mac));
            int idx = -1;
            if (beacon != nullptr) {
                for (size_t b = 0; b < seenBeacons.size() && idx < 0; ++b)
                    if (seenBeacons[b].beacon == beacon) idx = static_cast<int>(b);
                if (idx < 0) {
                    idx = static_cast<int>(seenBeacons.size());
                    seenBeacons.push_back(SeenBeacon{beacon, Helper::getFloorNrFloat(beacon->z)});
                }
            }
            sightingBeacon.push_back(idx);
        }
        mdlRSSIs.assign(seenBeacons.size(), 0.0);
    }
};
