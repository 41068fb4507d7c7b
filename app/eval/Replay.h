#pragma once

// The replay loop of an evaluation: reads a sensor log from its first to its
// last record, keeps the current observation up to date record by record,
// turns the detected steps and turns into the filter's control, runs one
// filter update whenever more than 500 ms of recording have passed since the
// previous one, scores the estimate against the ground truth, prints the
// running error statistics and refreshes the live view.
//
// A stop request (ReplaySettings::stop) ends it between two records.
//
// The loop works on the parts it is handed, not on an evaluation object, so
// that it can be driven on a small grid and hand-made recordings.
//
// An update whose particle weights cannot be normalised (their sum is 0, NaN
// or infinite) ends the replay with the record that triggered the update,
// the model that made the weights unusable and the record that model scored.

#include "app/eval/ReplayListener.h"
#include "app/eval/ReplaySettings.h"
#include "app/truth/DefinedTruth.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <vector>

class GroundTruthWay;
class SensorReader;
class SensorReaderStep;
class SensorReaderTurn;
class Vis;

class Replay {
public:
    // The ground truth is taken this long before the record that triggers an update.
    static constexpr uint64_t GROUND_TRUTH_OFFSET_ms = DefinedTruth::SCORE_OFFSET_ms;

    // The first updates are not scored while the particles converge.
    static constexpr int UNSCORED_UPDATES = 10;

    // Only every n-th particle is drawn, to keep the plotted data small.
    static constexpr size_t DRAW_EVERY_NTH_PARTICLE = 15;

    // Preconditions: the filter has all five components, the sensor log is
    // at its first record and `gtw` holds at least one entry. Statistics lines
    // go to `out`; every listener hears of every update.
    static ReplayResult run(MyParticleFilter& pf, SensorReader& sr, SensorReaderTurn& srt,
                            SensorReaderStep& srs, const GroundTruthWay& gtw, Vis& vis,
                            const ReplaySettings& settings,
                            const std::vector<ReplayListener*>& listeners = {},
                            std::ostream& out = std::cout);
};
