#pragma once

// Heading change (degrees) and motion value summed since the last filter
// update, or one turn sample of the turn file. Filled by the replay loop,
// reset by the combined evaluation.

struct TurnObservation {
    float ts = 0;
    float delta_heading = 0;
    float delta_motion = 0;

    TurnObservation() = default;
    TurnObservation(const float ts, const float delta_heading, const float delta_motion)
        : ts(ts), delta_heading(delta_heading), delta_motion(delta_motion) {}
};
