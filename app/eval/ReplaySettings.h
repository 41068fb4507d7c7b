#pragma once

// How a replay runs and what it returns (Replay), apart from the replay loop,
// so that whoever sets a replay up needs no more than this.

#include "Orvel/math/filter/particles/ParticleFilter.h"
#include "app/observation/MyObservation.h"
#include "app/particles/MyControl.h"
#include "app/particles/MyState.h"

#include <csignal>
#include <cstdint>
#include <optional>

class ReplayEstimator;
class SurveyTable;
class Truth;

using MyParticleFilter = Orvel::ParticleFilter<MyState, MyControl, MyObservation>;

struct ReplaySettings {
    // Metres walked per detected step.
    double stepLength_m = 0.71;

    // K of the Weinberg step length (WeinbergStepLength): each step walks its
    // own length from the log's accelerometer records; empty: stepLength_m.
    std::optional<double> weinbergK;

    // Refresh the view after every update. Off for headless runs, where
    // nobody would see the frames and building them costs time.
    bool drawView = true;

    // Wall-clock pause after every update, so that a person can follow the replay.
    int pause_us = 333000;

    // Wall-clock seconds the last frame stays on screen after the last record.
    unsigned hold_s = 1000;

    // Set from a signal handler, not owned: once it holds a non-zero value
    // the replay ends before the next record, so that every update is either
    // complete or not begun. Null: the replay runs to the log's end.
    const volatile std::sig_atomic_t* stop = nullptr;

    // Hand every update only what was detected since the previous one: an
    // interval without steps walks no distance, one without turns turns by
    // nothing. Off: the last distance and heading change repeat, as defined.
    bool clearControl = false;

    // The truth the estimates are scored against, not owned; null: the
    // defined truth of the ground-truth way handed to the replay.
    const Truth* truth = nullptr;

    // The survey whose beacons are kept of the log's sightings, not owned;
    // null: the loaded site's, as the defined evaluation reads it.
    const SurveyTable* survey = nullptr;

    // Makes every update's estimate in place of the filter, not owned; null:
    // the filter's update.
    ReplayEstimator* estimator = nullptr;
};

struct ReplayResult {
    uint64_t records = 0;
    int updates = 0;

    // Log timestamps of the first and the last record, ms; 0 for an empty log.
    uint64_t firstTS = 0;
    uint64_t lastTS = 0;

    // Whether `stop` ended the replay before the log's last record.
    bool stopped = false;
};
