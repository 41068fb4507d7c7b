#pragma once

// The defined ground truth: straight lines between the waypoints of
// consecutive markers (GroundTruthWay), taken 750 ms before the record that
// triggers an update. The offset is part of the defined evaluation and stays
// as it is, although the walker is then scored against a place already left.

#include "app/truth/GroundTruthWay.h"
#include "app/truth/Truth.h"
#include "positioning/geo/Point3.h"

#include <cmath>
#include <cstdint>

class DefinedTruth : public Truth {
public:
    static constexpr uint64_t SCORE_OFFSET_ms = 750;

    // `way` must outlive this truth.
    explicit DefinedTruth(const GroundTruthWay& way) : way(way) {}

    // A log that starts within the offset of time 0 has no earlier time: the
    // truth is then taken at 0, its first waypoint.
    double scoredTime_ms(const uint64_t updateTs) const override {
        return static_cast<double>(updateTs > SCORE_OFFSET_ms ? updateTs - SCORE_OFFSET_ms : 0);
    }

    // Whole milliseconds, as the markers are; times before 0 are 0.
    Point3 at(const double t_ms) const override {
        return way.getPosAtTime(t_ms <= 0 ? 0 : static_cast<uint64_t>(std::llround(t_ms)));
    }

private:
    const GroundTruthWay& way;
};
