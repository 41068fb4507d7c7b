#pragma once

// A one-line progress display for headless replays on a terminal: how much
// of the sensor log has been read, the update count and the recording time,
// rewritten in place at most a few times a second. finish() clears it, so
// that nothing of it stays between the statistics lines and the summary.

#include "app/eval/ReplayListener.h"

#include <chrono>
#include <cstdint>
#include <ostream>

class SensorReader;

class ReplayProgress : public ReplayListener {
public:
    // `sr` is the log being replayed; its read position gives the share done.
    ReplayProgress(SensorReader& sr, std::ostream& out);

    void onUpdate(const ReplayUpdate& u) override;

    void finish();

private:
    SensorReader& sr;
    std::ostream& out;
    uint64_t logSize = 0;
    bool shown = false;
    std::chrono::steady_clock::time_point lastShown;
};
