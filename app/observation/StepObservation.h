#pragma once

// Steps counted since the last filter update. The replay loop counts into it;
// the combined evaluation resets `steps` after each update.

struct StepObservation {
    // Time of the step as read from the step file, ms from the log's first record.
    float ts = 0;

    int steps = 0;

    StepObservation() = default;
    explicit StepObservation(const float ts) : ts(ts) {}
};
